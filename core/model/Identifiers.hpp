#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/Uuid.hpp"

#include <string>

namespace stowlark {

/// Identifier is a strong type over one UUID; each Tag makes a distinct identifier type
/// that is coded in JSON as {"rawValue": "<UUID text>"}.
template <typename Tag> struct Identifier {
    Uuid rawValue;

    Identifier() = default;
    explicit Identifier(const Uuid& uuid) : rawValue(uuid) {}

    /// random is a new identifier from a fresh random UUID.
    static Identifier random() { return Identifier(Uuid::random()); }

    /// description is the UUID's canonical upper-case text.
    std::string description() const { return rawValue.uuidString(); }

    bool operator==(const Identifier&) const = default;
    auto operator<=>(const Identifier&) const = default;
};

struct RepositoryIDTag;
struct SourceSetIDTag;

/// RepositoryID identifies a destination.
using RepositoryID = Identifier<RepositoryIDTag>;
/// SourceSetID identifies a source set.
using SourceSetID = Identifier<SourceSetIDTag>;

template <typename Tag> void to_json(Json& out, const Identifier<Tag>& id) {
    out = Json{{"rawValue", id.description()}};
}

template <typename Tag> void from_json(const Json& in, Identifier<Tag>& id) {
    const auto text = json::string(in, "rawValue");
    const auto uuid = Uuid::fromString(text);
    if (!uuid) {
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            "Attempted to decode UUID from invalid UUID string.");
    }
    id = Identifier<Tag>(*uuid);
}

} // namespace stowlark

template <typename Tag> struct std::hash<stowlark::Identifier<Tag>> {
    std::size_t operator()(const stowlark::Identifier<Tag>& id) const noexcept {
        return std::hash<stowlark::Uuid>{}(id.rawValue);
    }
};
