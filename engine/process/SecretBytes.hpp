#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace stowlark {

/// SecretBytes holds a secret's bytes in one heap buffer that is overwritten with zeros
/// when it is wiped or released; moving it moves the buffer, so no copy is left behind.
class SecretBytes {
public:
    SecretBytes() = default;
    /// SecretBytes(text, suffix) holds text followed by the suffix bytes.
    explicit SecretBytes(std::string_view text, std::string_view suffix = {});
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    /// copy makes a second, independent buffer with the same bytes.
    SecretBytes copy() const;

    /// wipe overwrites every byte with zero and leaves the value empty.
    void wipe() noexcept;

    /// data, size and view give read access to the bytes.
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

} // namespace stowlark
