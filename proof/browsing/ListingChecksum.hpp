#pragma once

#include <memory>
#include <string>
#include <string_view>

struct XXH3_state_s;

namespace stowlark {

/// ListingChecksum is the checksum of a kept listing's files: XXH3 with 128 bits, of bytes
/// handed over in pieces. It guards against accidental damage (the storage, the file system,
/// another program), not against whoever can write the user's cache, who can do anything the
/// user can; so it is chosen to read at the speed of memory rather than to resist forgery.
class ListingChecksum {
public:
    /// ListingChecksum starts an empty checksum; std::bad_alloc when it cannot.
    ListingChecksum();
    ~ListingChecksum();
    ListingChecksum(const ListingChecksum&) = delete;
    ListingChecksum& operator=(const ListingChecksum&) = delete;

    /// update adds the bytes.
    void update(std::string_view bytes);
    /// hex is the checksum of the bytes added so far: 32 lower-case hexadecimal digits.
    std::string hex() const;

    /// of is the checksum of the bytes.
    static std::string of(std::string_view bytes);

private:
    struct StateDeleter {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, StateDeleter> state_;
};

} // namespace stowlark
