#include "core/secrets/RepositoryResolver.hpp"

#include "core/model/StowlarkError.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace stowlark {

namespace {

/// isSafeForSsh is false for a text that ssh would read as an option (a leading "-") or that
/// would not stay one word (white space) or could forge output (control characters).
bool isSafeForSsh(const std::string& text) {
    if (!text.empty() && text.front() == '-') {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

void checkSftpWord(const std::string& text, std::string_view what) {
    if (!isSafeForSsh(text)) {
        throw RepositoryResolver::UnsafeDestination(
            fmt::format("The SFTP {} of this destination is not valid: it must not begin with “-” "
                        "or contain spaces or control characters.",
                        what));
    }
}

} // namespace

RepositoryResolver::RepositoryResolver(std::shared_ptr<const CredentialStoring> credentials)
    : credentials_(std::move(credentials)) {}

ResticRepositoryReference RepositoryResolver::reference(const Repository& repository) const {
    ResticRepositoryReference reference;
    reference.password = credentials_->repositoryPassword(repository.id);
    if (const auto* sftp = repository.backend.get_if<RepositoryBackend::Sftp>()) {
        checkSftpWord(sftp->user, "user name");
        checkSftpWord(sftp->host, "server name");
    }
    reference.location = repository.backend.resticLocation();
    if (const auto* s3 = repository.backend.get_if<RepositoryBackend::S3Compatible>()) {
        const auto accessKeyID = credentials_->secret(SecretKind::s3AccessKeyID, repository.id);
        const auto secretAccessKey =
            accessKeyID ? credentials_->secret(SecretKind::s3SecretAccessKey, repository.id)
                        : std::nullopt;
        if (!accessKeyID || !secretAccessKey) {
            throw StowlarkError::permissionDenied(std::nullopt,
                                                  "no stored access key for this destination");
        }
        reference.environment = s3->settings.environment(*accessKeyID, *secretAccessKey);
    }
    return reference;
}

} // namespace stowlark
