#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// Uuid is a 128-bit universally unique identifier; its text is the canonical
/// upper-case 8-4-4-4-12 form.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    /// Uuid() is the nil identifier (all zero bytes).
    Uuid() = default;
    explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    /// random makes a version 4 identifier from the system's secure random source.
    static Uuid random();

    /// fromString reads the 8-4-4-4-12 text in either case; anything else gives nothing.
    static std::optional<Uuid> fromString(std::string_view text);

    /// uuidString is the canonical upper-case text.
    std::string uuidString() const;

    const Bytes& bytes() const { return bytes_; }

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

private:
    Bytes bytes_{};
};

} // namespace stowlark

template <> struct std::hash<stowlark::Uuid> {
    std::size_t operator()(const stowlark::Uuid& uuid) const noexcept;
};
