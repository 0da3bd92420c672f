#pragma once

#include "core/model/RawValue.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace stowlark {

/// SecretKind names the kinds of secret kept for a destination.
enum class SecretKind {
    repositoryPassword,
    s3AccessKeyID,
    s3SecretAccessKey,
    sftpPassword,
    sftpKeyPassphrase,
};

/// rawValue is the kind's stored text, such as "repo-password".
std::string_view rawValue(SecretKind kind);

/// fromRawValue<SecretKind> reads a kind from its raw value; any other text gives no kind.
template <> std::optional<SecretKind> fromRawValue<SecretKind>(std::string_view text);

/// allCases<SecretKind> lists the five kinds in declaration order.
template <> std::span<const SecretKind> allCases<SecretKind>();

} // namespace stowlark
