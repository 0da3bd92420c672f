/*
 * Sha256 wraps an OpenSSL digest context that update feeds and hex finishes once. sha256Hex opens
 * a file, feeds it through Sha256 in reads of 1 MiB, and turns any failure to open, set up or read
 * into an absent result. Descriptor closes the file on every return path.
 */
#include "proof/drills/FileDigest.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace stowlark {

namespace {

constexpr std::size_t readSize = 1048576;
constexpr char lowerHexDigits[] = "0123456789abcdef";

struct Descriptor {
    int value;
    ~Descriptor() {
        if (value >= 0) {
            ::close(value);
        }
    }
};

} // namespace

void Sha256::ContextDeleter::operator()(EVP_MD_CTX* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() = default;

bool Sha256::update(std::string_view bytes) {
    return EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1;
}

std::optional<std::string> Sha256::hex() {
    // EVP_MAX_MD_SIZE bounds any digest; for SHA-256 the length is 32 bytes, giving 64 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0xa5 becomes "a5".
        text.push_back(lowerHexDigits[digest[i] >> 4]);
        text.push_back(lowerHexDigits[digest[i] & 0x0f]);
    }
    return text;
}

std::optional<std::string> sha256Hex(const std::filesystem::path& file) {
    const Descriptor descriptor{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (descriptor.value < 0) {
        return std::nullopt;
    }
    std::optional<Sha256> digest;
    try {
        // A library that cannot start the digest makes the result absent rather than throwing to
        // the caller.
        digest.emplace();
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    std::vector<char> buffer(readSize);
    for (;;) {
        const ssize_t count = ::read(descriptor.value, buffer.data(), buffer.size());
        // A read of 0 is end of file; an empty file digests zero bytes.
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (!digest->update(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
            return std::nullopt;
        }
    }
    return digest->hex();
}

} // namespace stowlark
