#pragma once

#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/system/RemovableDisks.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace stowlark {

class CredentialStoring;
class RepositoryStore;
class ResticDriver;
struct ConnectionTestResult;

/// ExistingRepositoryConnector takes in a backup that restic already keeps somewhere, with
/// the password from its recovery sheet: it tells whether a place holds a repository, tries
/// a typed password with restic before anything is stored, and only then keeps the password
/// and adds the destination; it also mends a destination whose saved password no longer opens
/// it. Nothing is initialised and no new password is made. Every operation may be called from
/// any thread and runs restic, so none belongs on a screen's thread.
class ExistingRepositoryConnector {
public:
    /// ConnectError is why a backup was not connected, with the sentence a screen shows; no
    /// failure leaves a password or a destination behind.
    class ConnectError : public std::exception {
    public:
        enum class Code {
            /// emptyPassword: nothing but a line break was typed.
            emptyPassword,
            /// wrongPassword: restic found no key that the password opens.
            wrongPassword,
            /// noRepository: the place is there but holds no backup.
            noRepository,
            /// placeGone: the folder or its disk is not there (any more).
            placeGone,
            /// damaged: the repository's config or key file cannot be read.
            damaged,
            /// unsupportedVersion: the repository's format is newer than restic reads.
            unsupportedVersion,
            /// alreadyConnected: a configured destination already is this backup.
            alreadyConnected,
            /// unsafePlace: the folder lies inside, or holds, what is being backed up, or in
            /// a cloud-synced folder.
            unsafePlace,
            /// failed: anything else; the sentence is the failure's own.
            failed,
        };

        ConnectError(Code code, std::string sentence)
            : code_(code), sentence_(std::move(sentence)) {}

        Code code() const { return code_; }
        /// sentence is what the user reads.
        const std::string& sentence() const { return sentence_; }
        const char* what() const noexcept override { return sentence_.c_str(); }

    private:
        Code code_;
        std::string sentence_;
    };

    /// Password is a typed password as it is tried and kept.
    struct Password {
        std::string text;
        /// strippedLineBreak is true when one line break at the end was removed, as a copy
        /// from a document brings along.
        bool strippedLineBreak = false;

        /// fromTyped removes exactly one line break at the end ("\n", "\r\n" or "\r");
        /// spaces and every other character are kept.
        static Password fromTyped(std::string typed);
    };

    /// Recognition is what a place holds, without its password.
    struct Recognition {
        /// holdsRepository is true when restic found a repository there.
        bool holdsRepository = false;
        /// failure is why the place could not be asked (gone, unreadable); then
        /// holdsRepository is false.
        std::optional<StowlarkError> failure;
    };

    /// ExistingRepositoryConnector works with the model's restic, keyring and configuration;
    /// disks tells where an external disk's backup lies, as for every other run.
    ExistingRepositoryConnector(std::shared_ptr<ResticDriver> driver,
                                std::shared_ptr<CredentialStoring> credentials,
                                std::shared_ptr<RepositoryStore> store,
                                RemovableDisks disks = RemovableDisks::system());

    /// recognise asks restic whether the place holds a repository, with no password of the
    /// user's: restic refusing a password shows that one is there.
    Recognition recognise(const RepositoryBackend& backend, std::stop_token stopToken = {}) const;

    /// connect tries the typed password on the backup at the place and, once restic opened
    /// it, stores the password under a new destination's identifier and adds the destination
    /// to the configuration. A local folder is judged against the backed-up folders first.
    /// Throws ConnectError; on any failure nothing is stored.
    Repository connect(const std::string& name, const RepositoryBackend& backend,
                       const Password& password, const std::vector<std::string>& backedUp,
                       const std::filesystem::path& home, std::stop_token stopToken = {}) const;

    /// replacePassword tries the typed password on a configured destination's backup and,
    /// once restic opened it, replaces the saved one. Throws ConnectError; on a failure the
    /// saved password stays as it was.
    void replacePassword(const Repository& repository, const Password& password,
                         std::stop_token stopToken = {}) const;

    /// alreadyConnectedSentence is the refusal of a backup configured as `name`.
    static std::string alreadyConnectedSentence(const std::string& name);

    /// noBackupSentence is the refusal of a place that holds no backup, named as its kind: a
    /// folder, a folder on an SFTP server, a bucket or a folder in one.
    static std::string noBackupSentence(const RepositoryBackend& backend);

private:
    /// verify has restic read the candidate's repository config with the password, and with
    /// the other secrets saved holds for the candidate; it returns restic's identifier of the
    /// repository.
    std::string verify(const Repository& candidate, const Password& password,
                       std::shared_ptr<const CredentialStoring> saved,
                       std::stop_token stopToken) const;
    /// testWith asks restic about the candidate's place with the password secrets holds for
    /// it, looking for an external disk where disks_ says.
    ConnectionTestResult testWith(const Repository& candidate,
                                  std::shared_ptr<const CredentialStoring> secrets,
                                  std::stop_token stopToken) const;
    /// forgetPassword takes back the password an attempt stored under its new identifier.
    void forgetPassword(const RepositoryID& id) const;

    const std::shared_ptr<ResticDriver> driver_;
    const std::shared_ptr<CredentialStoring> credentials_;
    const std::shared_ptr<RepositoryStore> store_;
    const RemovableDisks disks_;
};

} // namespace stowlark
