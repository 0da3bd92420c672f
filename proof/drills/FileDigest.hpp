#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace stowlark {

/// Sha256 digests bytes handed over in pieces.
class Sha256 {
public:
    /// Sha256 starts an empty digest; std::runtime_error when the library cannot.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    /// update adds the bytes; false when the library failed.
    bool update(std::string_view bytes);
    /// hex ends the digest: 64 lower-case hexadecimal digits, or nothing when it failed.
    std::optional<std::string> hex();

private:
    struct ContextDeleter {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
};

/// sha256Hex is the SHA-256 digest of a file's bytes as 64 lower-case hexadecimal digits,
/// read in pieces of at most 1 MiB so that no file is held whole. It is absent when the file
/// cannot be opened or a read fails part-way: a digest of the bytes read before a failure
/// would tell a file that could not be read from one that differs.
std::optional<std::string> sha256Hex(const std::filesystem::path& file);

} // namespace stowlark
