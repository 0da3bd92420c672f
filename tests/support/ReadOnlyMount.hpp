/*
 * Bind-mounts a source folder onto a target and makes that view read-only for as long as the
 * object lives, detaching it in the destructor; both folders are created first. If the read-only
 * remount fails, the bind is detached again so no writable view stays, and mounted() reports
 * whether setup worked.
 */
#pragma once

#include <filesystem>
#include <sys/mount.h>

namespace stowlark::test {

/// ReadOnlyMount shows a folder at another place, read-only, while it lives; it needs root.
class ReadOnlyMount {
public:
    ReadOnlyMount(const std::filesystem::path& source, std::filesystem::path target)
        : target_(std::move(target)) {
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(target_);
        mounted_ = ::mount(source.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        // A bind mount takes the read-only flag only through a second remount of the same target,
        // so the two calls must run in this order.
        if (mounted_ && ::mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                nullptr) != 0) {
            ::umount2(target_.c_str(), MNT_DETACH);
            mounted_ = false;
        }
    }
    ~ReadOnlyMount() {
        if (mounted_) {
            ::umount2(target_.c_str(), MNT_DETACH);
        }
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::filesystem::path target_;
    bool mounted_ = false;
};

} // namespace stowlark::test
