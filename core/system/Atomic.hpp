#pragma once

#include <mutex>
#include <utility>

namespace stowlark {

/// Atomic is a lock box: one value behind one plain, non-recursive mutex, reached only
/// through withLock, so that a read-modify-write is one locked step.
template <typename T> class Atomic {
public:
    Atomic() : storage_() {}
    explicit Atomic(T initial) : storage_(std::move(initial)) {}
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    /// withLock runs f on the stored value under the lock and returns f's result by value,
    /// so no reference to the value outlives the lock.
    template <typename F> auto withLock(F&& f) {
        std::lock_guard guard(lock_);
        return std::forward<F>(f)(storage_);
    }

private:
    T storage_;
    std::mutex lock_;
};

} // namespace stowlark
