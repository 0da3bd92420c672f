/*
 * Checks that each SecretKind maps to its fixed text name and back, in the order allCases lists
 * the kinds, and that texts which are merely close to a name give no kind.
 */
#include "core/secrets/SecretKind.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace stowlark {
namespace {

TEST(SecretKindTest, RawValuesRoundTripInDeclarationOrder) {
    const std::vector<std::pair<SecretKind, std::string_view>> expected{
        {SecretKind::repositoryPassword, "repo-password"},
        {SecretKind::s3AccessKeyID, "s3-access-key-id"},
        {SecretKind::s3SecretAccessKey, "s3-secret-access-key"},
        {SecretKind::sftpPassword, "sftp-password"},
        {SecretKind::sftpKeyPassphrase, "sftp-key-passphrase"},
    };
    // allCases must list the kinds in the same order as expected, so an added or reordered kind
    // fails the size or position check.
    const auto cases = allCases<SecretKind>();
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::string(expected[i].second));
        EXPECT_EQ(cases[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(fromRawValue<SecretKind>(expected[i].second), expected[i].first);
    }
}

TEST(SecretKindTest, OtherTextsGiveNoKind) {
    // A different case, a trailing space, the enumerator's own spelling and a bare prefix are all
    // rejected, so fromRawValue matches only the exact text.
    for (const std::string_view text :
         {"", "Repo-Password", "repo-password ", "repositoryPassword", "sftp-key"}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(fromRawValue<SecretKind>(text), std::nullopt);
    }
}

} // namespace
} // namespace stowlark
