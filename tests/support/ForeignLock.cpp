/*
 * Writes a restic-format lock file into a local repository. masterKey opens the repository's first
 * key file: it derives a key from the password with scrypt and decrypts the master key's JSON.
 * writeInto then serialises the lock's JSON and encrypts it with AES-256-CTR under a random
 * 16-byte nonce. It appends a Poly1305-AES tag computed over the ciphertext, and names the file by
 * the SHA-256 of nonce, ciphertext and tag. Any OpenSSL or format failure throws
 * std::runtime_error through require.
 */
#include "tests/support/ForeignLock.hpp"

#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace stowlark::test {

namespace {

using Bytes = std::vector<unsigned char>;

void require(bool done, const char* what) {
    if (!done) {
        throw std::runtime_error(std::string("ForeignLock: ") + what);
    }
}

// EVP_DecodeBlock reports whole 3-byte groups, padding included. For example, a 4-character input
// ending in one '=' reports 3 bytes, padding is 1, and 2 bytes are kept. The buffer of size/4*3+3
// bytes leaves room for the largest result.
Bytes base64(const std::string& text) {
    Bytes decoded(text.size() / 4 * 3 + 3);
    const int length =
        EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    require(length >= 0, "base64");
    // EVP_DecodeBlock counts the padding as zero bytes.
    const auto padding = text.size() - text.find_last_not_of('=') - 1;
    decoded.resize(static_cast<std::size_t>(length) - padding);
    return decoded;
}

// cipher runs AES in the mode given over the input with the key and IV.
Bytes cipher(const EVP_CIPHER* mode, const unsigned char* key, const unsigned char* iv,
             const Bytes& input) {
    // Always runs the encrypt direction. For CTR this also decrypts, and for ECB it gives the
    // forward AES block. Padding is off, so output length equals input length; ECB therefore needs
    // whole 16-byte blocks.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    require(EVP_EncryptInit_ex(context.get(), mode, nullptr, key, iv) == 1, "cipher");
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // OpenSSL may write up to one block beyond the input length, hence the extra 16 bytes before
    // the resize.
    Bytes output(input.size() + 16);
    int written = 0;
    int finished = 0;
    require(EVP_EncryptUpdate(context.get(), output.data(), &written, input.data(),
                              static_cast<int>(input.size())) == 1 &&
                EVP_EncryptFinal_ex(context.get(), output.data() + written, &finished) == 1,
            "cipher");
    output.resize(static_cast<std::size_t>(written + finished));
    return output;
}

// poly1305Aes is restic's authenticator: Poly1305 with r and with s = AES-128_k(nonce).
Bytes poly1305Aes(const Bytes& k, const Bytes& r, const Bytes& nonce, const Bytes& message) {
    // The MAC key is r followed by s, 32 bytes. s is one AES-128-ECB block of the 16-byte nonce
    // under k.
    Bytes key = r;
    const auto s = cipher(EVP_aes_128_ecb(), k.data(), nullptr, nonce);
    key.insert(key.end(), s.begin(), s.end());
    const std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(
        EVP_MAC_fetch(nullptr, "POLY1305", nullptr), EVP_MAC_free);
    require(mac != nullptr, "poly1305");
    const std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(
        EVP_MAC_CTX_new(mac.get()), EVP_MAC_CTX_free);
    Bytes tag(16);
    std::size_t length = 0;
    // The tag must come out at exactly 16 bytes, or the call throws.
    require(EVP_MAC_init(context.get(), key.data(), key.size(), nullptr) == 1 &&
                EVP_MAC_update(context.get(), message.data(), message.size()) == 1 &&
                EVP_MAC_final(context.get(), tag.data(), &length, tag.size()) == 1 &&
                length == tag.size(),
            "poly1305");
    return tag;
}

// MasterKey is a repository's keys for its files: AES-256 and the authenticator's k and r.
struct MasterKey {
    Bytes encrypt;
    Bytes k;
    Bytes r;
};

// directory_iterator yields entries in the filesystem's order, so with several keys which one is
// "first" is not fixed. scrypt is allowed up to 1 << 30 bytes of memory for the key file's N, r
// and p.
MasterKey masterKey(const std::filesystem::path& repository, const std::string& password) {
    const std::filesystem::directory_iterator keys(repository / "keys");
    require(keys != std::filesystem::directory_iterator(), "no key");
    std::ifstream file(keys->path());
    const auto key = nlohmann::json::parse(file);
    const auto salt = base64(key.at("salt").get<std::string>());
    // scrypt's 64 bytes are the AES key, then the authenticator's k and r.
    std::array<unsigned char, 64> derived{};
    require(EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(),
                           key.at("N").get<std::uint64_t>(), key.at("r").get<std::uint64_t>(),
                           key.at("p").get<std::uint64_t>(), 1ULL << 30, derived.data(),
                           derived.size()) == 1,
            "scrypt");
    const auto data = base64(key.at("data").get<std::string>());
    // The key data is a 16-byte IV, the sealed JSON, then a 16-byte tag. The tag is dropped
    // unchecked, and the size check keeps the middle non-empty.
    require(data.size() > 32, "key data");
    const Bytes sealed(data.begin() + 16, data.end() - 16);
    // The first 32 derived bytes serve as the AES-256 key, and the data's leading 16 bytes as the
    // CTR IV.
    const auto opened = cipher(EVP_aes_256_ctr(), derived.data(), data.data(), sealed);
    const auto master = nlohmann::json::parse(opened.begin(), opened.end());
    return {base64(master.at("encrypt").get<std::string>()),
            base64(master.at("mac").at("k").get<std::string>()),
            base64(master.at("mac").at("r").get<std::string>())};
}

// Whole seconds in UTC via gmtime_r; the 20-character result fits the 32-byte buffer.
std::string rfc3339(Date time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text.data();
}

// Lowercase, high nibble first, so a byte 0xA5 becomes "a5".
std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

} // namespace

std::filesystem::path ForeignLock::writeInto(const std::filesystem::path& repository,
                                             const std::string& password) const {
    const auto key = masterKey(repository, password);
    // username, uid and gid are fixed; only the struct's four fields vary.
    const nlohmann::json lock = {{"time", rfc3339(renewedAt)},
                                 {"exclusive", exclusive},
                                 {"hostname", hostname},
                                 {"username", "someone"},
                                 {"pid", processID},
                                 {"uid", 1000},
                                 {"gid", 1000}};
    const auto text = lock.dump();
    // A fresh nonce on each call means two writes of the same lock give different files and
    // different names.
    Bytes nonce(16);
    require(RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) == 1, "random");
    const auto sealed = cipher(EVP_aes_256_ctr(), key.encrypt.data(), nonce.data(),
                               Bytes(text.begin(), text.end()));
    Bytes file = nonce;
    file.insert(file.end(), sealed.begin(), sealed.end());
    // The tag covers the ciphertext only, not the nonce in front of it.
    const auto tag = poly1305Aes(key.k, key.r, nonce, sealed);
    file.insert(file.end(), tag.begin(), tag.end());
    std::array<unsigned char, 32> digest{};
    require(EVP_Digest(file.data(), file.size(), digest.data(), nullptr, EVP_sha256(), nullptr) ==
                1,
            "sha256");
    // The name is 64 hex characters. The locks folder must already exist, because the stream does
    // not create it.
    const auto path = repository / "locks" / hex(digest.data(), digest.size());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

} // namespace stowlark::test
