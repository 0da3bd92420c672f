/*
 * Maps each secret kind to its stored text and back. fromRawValue scans allCases and compares each
 * kind's rawValue, so the switch and the array must list the same kinds; a kind missing from the
 * array could never be read back.
 */
#include "core/secrets/SecretKind.hpp"

#include <array>

namespace stowlark {

std::string_view rawValue(SecretKind kind) {
    switch (kind) {
    case SecretKind::repositoryPassword:
        return "repo-password";
    case SecretKind::s3AccessKeyID:
        return "s3-access-key-id";
    case SecretKind::s3SecretAccessKey:
        return "s3-secret-access-key";
    case SecretKind::sftpPassword:
        return "sftp-password";
    case SecretKind::sftpKeyPassphrase:
        return "sftp-key-passphrase";
    }
    // Reached only for a value outside the five enumerators, which gets empty text.
    return {};
}

// The static constexpr array lives for the whole program, so the returned span never dangles.
template <> std::span<const SecretKind> allCases<SecretKind>() {
    static constexpr std::array cases{SecretKind::repositoryPassword, SecretKind::s3AccessKeyID,
                                      SecretKind::s3SecretAccessKey, SecretKind::sftpPassword,
                                      SecretKind::sftpKeyPassphrase};
    return cases;
}

// This is an exact, case-sensitive linear match over five kinds. Every listed raw value is
// non-empty, so empty text yields no kind.
template <> std::optional<SecretKind> fromRawValue<SecretKind>(std::string_view text) {
    for (const auto kind : allCases<SecretKind>()) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace stowlark
