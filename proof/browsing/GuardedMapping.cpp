#include "proof/browsing/GuardedMapping.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace stowlark {

namespace {

// The fault handler may run on any thread at any moment: it reads only this fixed table of
// atomics, never a lock or the heap.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

constexpr int slotCount = 1024;
Slot slots[slotCount];
std::atomic<std::uintptr_t> pageSize{4096};
struct sigaction previousAction {};

void passOn(int signal, siginfo_t* info, void* context) {
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // Nobody else handles it: the faulting read runs again and ends the program as it would
    // have without this handler.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &byDefault, nullptr);
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        for (auto& slot : slots) {
            // end is cleared first when a slot is given back, so a range read here is never
            // one mapping's start with another's end.
            const auto end = slot.end.load(std::memory_order_acquire);
            const auto begin = slot.begin.load(std::memory_order_acquire);
            if (address < begin || address >= end) {
                continue;
            }
            const auto page = address & ~(pageSize.load(std::memory_order_relaxed) - 1);
            // Zeros take the lost page's place; the raw system call stays clear of any
            // interceptor that is not safe in a signal handler.
            const auto mapped =
                ::syscall(SYS_mmap, page, pageSize.load(std::memory_order_relaxed), PROT_READ,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (mapped == static_cast<long>(page)) {
                slot.cut.store(true, std::memory_order_release);
                return;
            }
            break;
        }
    }
    passOn(signal, info, context);
}

void installHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        pageSize.store(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

int takeSlot(std::uintptr_t begin, std::uintptr_t end) {
    for (int index = 0; index < slotCount; ++index) {
        bool expected = false;
        if (slots[index].taken.compare_exchange_strong(expected, true)) {
            slots[index].cut.store(false);
            slots[index].begin.store(begin, std::memory_order_release);
            slots[index].end.store(end, std::memory_order_release);
            return index;
        }
    }
    return -1;
}

} // namespace

std::unique_ptr<GuardedMapping> GuardedMapping::map(int fd, std::size_t size) {
    if (size == 0) {
        return std::unique_ptr<GuardedMapping>(new GuardedMapping(nullptr, 0, -1));
    }
    installHandler();
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED) {
        throw std::system_error(errno, std::generic_category(), "map a kept listing");
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const int slot = takeSlot(begin, begin + size);
    if (slot < 0) {
        ::munmap(address, size);
        throw std::system_error(EMFILE, std::generic_category(), "map a kept listing");
    }
    return std::unique_ptr<GuardedMapping>(new GuardedMapping(address, size, slot));
}

GuardedMapping::~GuardedMapping() {
    if (slot_ >= 0) {
        slots[slot_].end.store(0, std::memory_order_release);
        slots[slot_].begin.store(0, std::memory_order_release);
        ::munmap(address_, size_);
        slots[slot_].taken.store(false, std::memory_order_release);
    }
}

bool GuardedMapping::wasCut() const {
    return slot_ >= 0 && slots[slot_].cut.load(std::memory_order_acquire);
}

} // namespace stowlark
