#include "engine/process/SecretBytes.hpp"

#include <cstring>
#include <string.h>

namespace stowlark {

SecretBytes::SecretBytes(std::string_view text, std::string_view suffix)
    : bytes_(std::make_unique<char[]>(text.size() + suffix.size())),
      size_(text.size() + suffix.size()) {
    // An empty view may carry a null pointer, which memcpy must never be given.
    if (!text.empty()) {
        std::memcpy(bytes_.get(), text.data(), text.size());
    }
    if (!suffix.empty()) {
        std::memcpy(bytes_.get() + text.size(), suffix.data(), suffix.size());
    }
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(other.size_) {
    other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes() {
    wipe();
}

SecretBytes SecretBytes::copy() const {
    return SecretBytes(view());
}

void SecretBytes::wipe() noexcept {
    if (bytes_) {
        // explicit_bzero is never optimised away, unlike a memset of memory about to be freed.
        explicit_bzero(bytes_.get(), size_);
    }
    bytes_.reset();
    size_ = 0;
}

} // namespace stowlark
