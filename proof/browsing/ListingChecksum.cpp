/*
 * Hashes a listing with xxHash's XXH3 at 128 bits, either as a stream added in pieces or in one
 * call. Both print the hash as two zero-padded 64-bit halves, high first, so they give the same
 * text for the same bytes.
 */
#include "proof/browsing/ListingChecksum.hpp"

#include <fmt/format.h>
#include <xxhash.h>

#include <new>

namespace stowlark {

void ListingChecksum::StateDeleter::operator()(XXH3_state_s* state) const {
    XXH3_freeState(state);
}

ListingChecksum::ListingChecksum() : state_(XXH3_createState()) {
    if (!state_) {
        throw std::bad_alloc();
    }
    // A freshly created state must be reset before its first update.
    XXH3_128bits_reset(state_.get());
}

ListingChecksum::~ListingChecksum() = default;

void ListingChecksum::update(std::string_view bytes) {
    XXH3_128bits_update(state_.get(), bytes.data(), bytes.size());
}

std::string ListingChecksum::hex() const {
    const auto hash = XXH3_128bits_digest(state_.get());
    // The digest may be taken at any time without ending the stream, so more bytes can still be
    // added afterwards.
    return fmt::format("{:016x}{:016x}", hash.high64, hash.low64);
}

std::string ListingChecksum::of(std::string_view bytes) {
    const auto hash = XXH3_128bits(bytes.data(), bytes.size());
    return fmt::format("{:016x}{:016x}", hash.high64, hash.low64);
}

} // namespace stowlark
