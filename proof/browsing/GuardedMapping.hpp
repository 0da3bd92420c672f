#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace stowlark {

/// GuardedMapping is a regular file mapped read-only and read in place. When another program
/// cuts the file short while it is mapped, a read of a page the file lost finds zeros instead
/// of ending the program with SIGBUS, and wasCut() turns true: from then on nothing read from
/// the mapping is to be trusted. Safe to read from several threads at once.
class GuardedMapping {
public:
    /// map maps the first `size` bytes of the open file; std::system_error when it cannot.
    static std::unique_ptr<GuardedMapping> map(int fd, std::size_t size);
    ~GuardedMapping();
    GuardedMapping(const GuardedMapping&) = delete;
    GuardedMapping& operator=(const GuardedMapping&) = delete;

    std::string_view bytes() const {
        return {static_cast<const char*>(address_), address_ ? size_ : 0};
    }
    /// wasCut is whether a read met a page the file no longer had.
    bool wasCut() const;

private:
    GuardedMapping(void* address, std::size_t size, int slot)
        : address_(address), size_(size), slot_(slot) {}

    void* const address_;
    const std::size_t size_;
    // The mapping's place in the table the fault handler reads; -1 for an empty file.
    const int slot_;
};

} // namespace stowlark
