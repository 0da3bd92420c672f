#include "proof/drills/FileDigest.hpp"

#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace stowlark {
namespace {

// oneShotDigest is OpenSSL's digest of the whole text in one call, as lower-case hex.
std::string oneShotDigest(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string result;
    for (unsigned int i = 0; i < length; ++i) {
        result += hex[digest[i] >> 4];
        result += hex[digest[i] & 0x0f];
    }
    return result;
}

TEST(FileDigestTest, DigestsFilesOfEverySizeAsLowerCaseHex) {
    test::TemporaryFolder folder;
    test::writeFile(folder / "abc", "abc");
    EXPECT_EQ(sha256Hex(folder / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    test::writeFile(folder / "empty", "");
    EXPECT_EQ(sha256Hex(folder / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Across several reads of 1 MiB, ending inside the last one.
    const std::string large = test::pseudoRandomBytes(3 * 1048576 + 12345, 3);
    test::writeFile(folder / "large", large);
    EXPECT_EQ(sha256Hex(folder / "large"), oneShotDigest(large));
}

TEST(FileDigestTest, AFileThatCannotBeReadHasNoDigest) {
    test::TemporaryFolder folder;
    EXPECT_EQ(sha256Hex(folder / "missing"), std::nullopt);
    // A folder opens but every read fails: not the digest of no bytes.
    std::filesystem::create_directory(folder / "a folder");
    EXPECT_EQ(sha256Hex(folder / "a folder"), std::nullopt);
}

} // namespace
} // namespace stowlark
