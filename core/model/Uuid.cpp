/*
 * Makes, parses and prints 16-byte identifiers. random fills the bytes from OpenSSL's RAND_bytes
 * and then stamps the version and variant bits. fromString walks 36 characters, checks the hyphens
 * at their fixed offsets and packs each hex pair into one byte. uuidString writes the bytes back
 * as upper-case hex, with hyphens before bytes 4, 6, 8 and 10.
 */
#include "core/model/Uuid.hpp"

#include "core/text/HexDigit.hpp"

#include <openssl/rand.h>
#include <stdexcept>

namespace stowlark {

namespace {

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    Bytes bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("The system's secure random source failed.");
    }
    // Keeps the low nibble and sets the high nibble to 4, marking version 4; for example 0xA7
    // becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the variant bits; for example 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    // With exactly 36 characters, every pair starts before offset 35, so text[i + 1] stays in
    // range and out ends at 16.
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[out++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

} // namespace stowlark

std::size_t std::hash<stowlark::Uuid>::operator()(const stowlark::Uuid& uuid) const noexcept {
    std::size_t value = 0;
    // Unsigned overflow wraps, so every byte still mixes into the value.
    for (auto byte : uuid.bytes()) {
        value = value * 131 + byte;
    }
    return value;
}
