#pragma once

#include "core/model/Identifiers.hpp"
#include "core/model/Repository.hpp"
#include "core/model/SourceSet.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/system/Hostname.hpp"
#include "setup/password/ConfirmationPhrase.hpp"
#include "setup/password/RecoverySheet.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace stowlark {

class CredentialStoring;
class RepositoryStore;
class ResticDriver;

/// RepositoryCreationCoordinator creates one new destination under a guard: it draws the
/// password and the recovery sheet that shows it, and creates nothing until the sheet is
/// marked saved and the confirmation phrase typed. It creates exactly the destination the
/// sheet names. Every operation may be called from any thread.
class RepositoryCreationCoordinator {
public:
    /// Step is where the creation stands.
    class Step {
    public:
        struct DescribingDestination {
            bool operator==(const DescribingDestination&) const = default;
        };
        struct AwaitingRecoverySheetConfirmation {
            bool operator==(const AwaitingRecoverySheetConfirmation&) const = default;
        };
        struct Creating {
            bool operator==(const Creating&) const = default;
        };
        struct Finished {
            RepositoryID id;
            bool operator==(const Finished&) const = default;
        };
        struct Failed {
            StowlarkError error;
            bool operator==(const Failed&) const = default;
        };
        using Value = std::variant<DescribingDestination, AwaitingRecoverySheetConfirmation,
                                   Creating, Finished, Failed>;

        static Step describingDestination() { return Step(DescribingDestination{}); }
        static Step awaitingRecoverySheetConfirmation() {
            return Step(AwaitingRecoverySheetConfirmation{});
        }
        static Step creating() { return Step(Creating{}); }
        static Step finished(RepositoryID id) { return Step(Finished{id}); }
        static Step failed(StowlarkError error) { return Step(Failed{std::move(error)}); }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
        bool operator==(const Step&) const = default;

    private:
        explicit Step(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    /// CreationError is the guard's refusal; only folderTaken has a sentence of its own.
    class CreationError : public std::exception {
    public:
        enum class Code {
            recoverySheetNotConfirmed,
            alreadyFinished,
            /// folderTaken: the folder holds something named "config", so restic cannot
            /// create a backup there.
            folderTaken,
        };

        static CreationError recoverySheetNotConfirmed() {
            return CreationError(Code::recoverySheetNotConfirmed);
        }
        static CreationError alreadyFinished() { return CreationError(Code::alreadyFinished); }
        static CreationError folderTaken(std::string sentence) {
            return CreationError(Code::folderTaken, std::move(sentence));
        }

        Code code() const { return code_; }
        /// sentence is what the user reads for folderTaken; empty otherwise.
        const std::string& sentence() const { return sentence_; }
        const char* what() const noexcept override;
        bool operator==(const CreationError& other) const { return code_ == other.code_; }

    private:
        explicit CreationError(Code code, std::string sentence = {})
            : code_(code), sentence_(std::move(sentence)) {}
        Code code_;
        std::string sentence_;
    };

    static constexpr std::string_view confirmationPhrase = ConfirmationPhrase::text;

    /// RepositoryCreationCoordinator prints hostName, the name this computer backs up under,
    /// in the sheet's restore commands.
    RepositoryCreationCoordinator(std::shared_ptr<ResticDriver> driver,
                                  std::shared_ptr<CredentialStoring> credentials,
                                  std::shared_ptr<RepositoryStore> store,
                                  std::string hostName = Hostname::current());
    RepositoryCreationCoordinator(const RepositoryCreationCoordinator&) = delete;
    RepositoryCreationCoordinator& operator=(const RepositoryCreationCoordinator&) = delete;

    Step step() const;

    /// prepare draws a new password and a new destination identifier and returns the sheet
    /// for this name and place; it forgets any earlier sheet, saved mark and confirmation.
    RecoverySheet prepare(const std::string& name, const RepositoryBackend& backend);

    /// preparedRepositoryID is the identifier the prepared destination will have, so that its
    /// object-storage keys can be stored before it is created; nothing before prepare.
    std::optional<RepositoryID> preparedRepositoryID() const;

    void markRecoverySheetSaved();

    /// confirm records whether the typed text matches the confirmation phrase and returns it.
    bool confirm(const std::string& typedPhrase);

    /// canFinish is true when the sheet is saved, confirmed, and a password exists.
    bool canFinish() const;

    /// finish creates the destination the prepared sheet names: stores the password, has
    /// restic initialise the repository and adds the destination to the configuration.
    /// Throws CreationError before it starts (also when a local folder holds something named
    /// "config", which restic refuses), and a StowlarkError when a step fails; when
    /// storing the password or initialising failed, the error carries the original failure
    /// as its nested exception. sourceSetsFor, when given, is asked once restic made the
    /// repository for the source sets that back up into it, which are saved with the
    /// destination in one write, so that no end between two saves leaves the destination
    /// without them. A stop request ends the keyring's and restic's work early.
    using SourceSetsFor = std::function<std::vector<SourceSet>(const Repository&)>;
    Repository finish(const SourceSetsFor& sourceSetsFor = {}, std::stop_token stopToken = {});

    /// storeS3Credentials stores an object-storage key pair for a destination.
    void storeS3Credentials(const std::string& accessKeyID, const std::string& secretAccessKey,
                            const RepositoryID& id, std::stop_token stopToken = {});

private:
    struct Prepared {
        RepositoryID id;
        std::string name;
        RepositoryBackend backend;
        std::string password;
    };

    /// refuseTakenFolder throws folderTaken when the prepared local folder holds a "config".
    void refuseTakenFolder() const;
    Prepared beginCreating();
    StowlarkError fail(const std::exception_ptr& failure);

    const std::shared_ptr<ResticDriver> driver_;
    const std::shared_ptr<CredentialStoring> credentials_;
    const std::shared_ptr<RepositoryStore> store_;
    const std::string hostName_;

    mutable std::mutex lock_;
    std::optional<Prepared> prepared_;
    bool sheetSaved_ = false;
    bool typedConfirmation_ = false;
    Step step_ = Step::describingDestination();
};

} // namespace stowlark
