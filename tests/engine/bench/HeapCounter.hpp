#pragma once

// Replaces the global allocation functions of the benchmark program that includes this
// header (exactly one translation unit per program) to measure the live heap.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace stowlark::bench {

inline std::atomic<std::size_t> liveHeapBytes{0};
inline std::atomic<std::size_t> peakHeapBytes{0};
inline std::atomic<std::size_t> allocationCount{0};

/// resetPeakHeap makes the current live heap the starting point of a new peak.
inline void resetPeakHeap() {
    peakHeapBytes = liveHeapBytes.load();
}

/// peakHeapAbove is the highest live heap since resetPeakHeap, less `base`.
inline std::size_t peakHeapAbove(std::size_t base) {
    return peakHeapBytes.load() - base;
}

inline void* countedAllocation(std::size_t size) {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    ++allocationCount;
    const std::size_t live = liveHeapBytes += malloc_usable_size(pointer);
    std::size_t peak = peakHeapBytes.load();
    while (live > peak && !peakHeapBytes.compare_exchange_weak(peak, live)) {
    }
    return pointer;
}

inline void countedRelease(void* pointer) {
    if (pointer != nullptr) {
        liveHeapBytes -= malloc_usable_size(pointer);
        std::free(pointer);
    }
}

} // namespace stowlark::bench

void* operator new(std::size_t size) {
    return stowlark::bench::countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return stowlark::bench::countedAllocation(size);
}
void operator delete(void* pointer) noexcept {
    stowlark::bench::countedRelease(pointer);
}
void operator delete[](void* pointer) noexcept {
    stowlark::bench::countedRelease(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    stowlark::bench::countedRelease(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    stowlark::bench::countedRelease(pointer);
}
