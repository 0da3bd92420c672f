#pragma once

#include "core/exclusions/CloudStorageDetector.hpp"
#include "core/exclusions/ExcludeRuleSet.hpp"
#include "core/model/BackupSchedule.hpp"
#include "core/model/Repository.hpp"
#include "core/model/SourceSet.hpp"
#include "setup/destinations/FullDiskAccess.hpp"
#include "setup/password/RecoverySheet.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

class ClockProviding;
class CredentialStoring;
class RepositoryCreationCoordinator;
class RepositoryStore;
class ResticDriver;

/// OnboardingCoordinator holds the first-run flow's state and carries out its steps: what
/// to protect, where, the recovery sheet, creating the destination with a first source set,
/// and the answer whether Stowlark may read the user's files. It knows no screens; its operations
/// run one at a time, except that other operations may run while a creation is under way.
class OnboardingCoordinator {
public:
    enum class Step : int {
        chooseWhatToBackUp = 0,
        chooseWhere = 1,
        saveRecoverySheet = 2,
        grantFullDiskAccess = 3,
        done = 4,
    };

    /// Draft is what the user has chosen so far.
    struct Draft {
        std::vector<std::string> sourcePaths;
        ExcludeRuleSet excludes;
        std::string destinationName;
        std::optional<RepositoryBackend> backend;
        BackupSchedule schedule = BackupSchedule::hourly();

        bool operator==(const Draft&) const = default;
        bool isReadyForDestination() const { return !sourcePaths.empty(); }
        bool isReadyToCreate() const { return backend && !destinationName.empty(); }
    };

    /// Outcome is what a finished first run made.
    struct Outcome {
        Repository repository;
        SourceSet sourceSet;
        RecoverySheet recoverySheet;
        FullDiskAccess::Status fullDiskAccess = FullDiskAccess::Status::unknown;
        double elapsed = 0;
    };

    /// OnboardingError is the flow's own refusal; its text is its description.
    class OnboardingError : public std::exception {
    public:
        enum class Code { destinationNotChosen, repositoryNotCreated };
        static OnboardingError destinationNotChosen() {
            return OnboardingError(Code::destinationNotChosen);
        }
        static OnboardingError repositoryNotCreated() {
            return OnboardingError(Code::repositoryNotCreated);
        }
        Code code() const { return code_; }
        const char* what() const noexcept override;
        bool operator==(const OnboardingError& other) const { return code_ == other.code_; }

    private:
        explicit OnboardingError(Code code) : code_(code) {}
        Code code_;
    };

    static std::string_view title(Step step);
    static std::string_view explanation(Step step);
    static std::optional<Step> stepFromRawValue(int rawValue);
    static std::span<const Step> allSteps();

    OnboardingCoordinator(std::shared_ptr<ResticDriver> driver,
                          std::shared_ptr<CredentialStoring> credentials,
                          std::shared_ptr<RepositoryStore> store,
                          std::shared_ptr<const ClockProviding> clock);
    virtual ~OnboardingCoordinator();
    OnboardingCoordinator(const OnboardingCoordinator&) = delete;
    OnboardingCoordinator& operator=(const OnboardingCoordinator&) = delete;

    virtual Step step() const;
    virtual Draft currentDraft() const;
    /// elapsed is the seconds since the coordinator was made, by its clock.
    virtual double elapsed() const;
    virtual std::vector<std::string> suggestedSources(const std::string& home) const;
    virtual std::vector<CloudStorageDetector::Finding>
    warnings(const std::vector<std::string>& paths) const;
    virtual Step chooseSources(const std::vector<std::string>& paths,
                               const ExcludeRuleSet& excludes);
    /// chooseDestination records the name and place; a change from the prepared sheet's
    /// forgets that sheet, since a destination is created only as its confirmed sheet shows.
    virtual Step chooseDestination(const std::string& name, const RepositoryBackend& backend);
    virtual RecoverySheet prepareRecoverySheet();
    virtual void markRecoverySheetSaved();
    virtual bool confirmRecoverySheet(const std::string& typedPhrase);
    virtual bool canCreateRepository() const;
    /// createRepository creates the sheet's destination and a first source set "Everything";
    /// a stop request ends the keyring's and restic's work early.
    virtual Repository createRepository(std::stop_token stopToken = {});
    /// fullDiskAccessStatus is unknown on Linux, which keeps no privacy database.
    virtual FullDiskAccess::Status fullDiskAccessStatus() const;
    virtual std::string fullDiskAccessConsequence() const;
    virtual Outcome finish();

private:
    const std::shared_ptr<ResticDriver> driver_;
    const std::shared_ptr<CredentialStoring> credentials_;
    const std::shared_ptr<RepositoryStore> store_;
    const std::shared_ptr<const ClockProviding> clock_;
    const Date startedAt_;

    mutable std::mutex lock_;
    Draft draft_;
    std::shared_ptr<RepositoryCreationCoordinator> creation_;
    std::optional<RecoverySheet> sheet_;
    std::optional<RepositoryBackend> sheetBackend_;
    std::optional<Repository> created_;
    Step step_ = Step::chooseWhatToBackUp;
};

} // namespace stowlark
