/*
 * Carries the first run forward under one mutex that guards the draft, the current step, the
 * prepared sheet with its creation and the created destination. The expected order is
 * chooseSources, chooseDestination, prepareRecoverySheet, markRecoverySheetSaved and
 * confirmRecoverySheet, then createRepository and finish. Each call records its choice and returns
 * the step the flow stands on. prepareRecoverySheet and createRepository release the lock while
 * the creation coordinator works, so other calls can run meanwhile. The step table below maps raw
 * integers to steps for stepFromRawValue and allSteps.
 */
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/exclusions/DefaultExcludeCatalog.hpp"
#include "core/system/Clock.hpp"
#include "core/system/UserFolders.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <array>

namespace stowlark {

namespace {

// Kept in the enum's raw order 0 to 4, so an index into this array is a step's raw value.
constexpr std::array steps = {
    OnboardingCoordinator::Step::chooseWhatToBackUp, OnboardingCoordinator::Step::chooseWhere,
    OnboardingCoordinator::Step::saveRecoverySheet,
    OnboardingCoordinator::Step::grantFullDiskAccess, OnboardingCoordinator::Step::done};

} // namespace

const char* OnboardingCoordinator::OnboardingError::what() const noexcept {
    // Only destinationNotChosen has its own text; every other code reads as the destination not
    // yet created.
    return code_ == Code::destinationNotChosen ? "choose a destination first"
                                               : "the destination has not been created yet";
}

std::string_view OnboardingCoordinator::title(Step step) {
    switch (step) {
    case Step::chooseWhatToBackUp:
        return "What should Stowlark protect?";
    case Step::chooseWhere:
        return "Where should the copies be kept?";
    case Step::saveRecoverySheet:
        return "Save your recovery sheet";
    case Step::grantFullDiskAccess:
        return "One permission to grant";
    case Step::done:
        return "You're backed up";
    }
    // Reached only for a value outside the enum's cases, which gets an empty view; explanation
    // below ends the same way.
    return {};
}

std::string_view OnboardingCoordinator::explanation(Step step) {
    switch (step) {
    case Step::chooseWhatToBackUp:
        return "Your home folder is the safe answer — it holds everything you have made. "
               "Stowlark skips caches and other things that rebuild themselves.";
    case Step::chooseWhere:
        return "Somewhere separate from the folders above — an external disk, a server, or "
               "cloud storage. A copy kept inside what it is protecting is lost with it.";
    case Step::saveRecoverySheet:
        return "This is the only copy of the password to your backup. Without it the data "
               "cannot be read — by you or by anyone else.";
    case Step::grantFullDiskAccess:
        return "A sandbox such as Flatpak or Snap can keep your files from Stowlark. Without "
               "access to them they are quietly missing from your backup.";
    case Step::done:
        return "Stowlark will keep this up to date, check it regularly, and prove it can be "
               "restored.";
    }
    return {};
}

std::optional<OnboardingCoordinator::Step> OnboardingCoordinator::stepFromRawValue(int rawValue) {
    // With five steps, rawValue 2 gives saveRecoverySheet, while -1 or 5 give nullopt.
    if (rawValue < 0 || rawValue >= static_cast<int>(steps.size())) {
        return std::nullopt;
    }
    return steps[static_cast<std::size_t>(rawValue)];
}

std::span<const OnboardingCoordinator::Step> OnboardingCoordinator::allSteps() {
    return steps;
}

OnboardingCoordinator::OnboardingCoordinator(std::shared_ptr<ResticDriver> driver,
                                             std::shared_ptr<CredentialStoring> credentials,
                                             std::shared_ptr<RepositoryStore> store,
                                             std::shared_ptr<const ClockProviding> clock)
    : driver_(std::move(driver)), credentials_(std::move(credentials)), store_(std::move(store)),
      clock_(std::move(clock)), startedAt_(clock_->now()) {
    // The draft starts with the default exclusions, so a draft never chosen still skips what the
    // catalog lists; chooseSources replaces them.
    draft_.excludes = DefaultExcludeCatalog::ruleSet();
}

OnboardingCoordinator::~OnboardingCoordinator() = default;

OnboardingCoordinator::Step OnboardingCoordinator::step() const {
    std::lock_guard guard(lock_);
    return step_;
}

OnboardingCoordinator::Draft OnboardingCoordinator::currentDraft() const {
    std::lock_guard guard(lock_);
    return draft_;
}

double OnboardingCoordinator::elapsed() const {
    return secondsBetween(startedAt_, clock_->now());
}

std::vector<std::string> OnboardingCoordinator::suggestedSources(const std::string& home) const {
    return {home};
}

std::vector<CloudStorageDetector::Finding>
OnboardingCoordinator::warnings(const std::vector<std::string>& paths) const {
    return CloudStorageDetector::inspect(paths);
}

OnboardingCoordinator::Step
OnboardingCoordinator::chooseSources(const std::vector<std::string>& paths,
                                     const ExcludeRuleSet& excludes) {
    std::lock_guard guard(lock_);
    draft_.sourcePaths = paths;
    draft_.excludes = excludes;
    // An empty choice keeps the flow on the first step instead of moving to chooseWhere.
    step_ = paths.empty() ? Step::chooseWhatToBackUp : Step::chooseWhere;
    return step_;
}

OnboardingCoordinator::Step
OnboardingCoordinator::chooseDestination(const std::string& name,
                                         const RepositoryBackend& backend) {
    std::lock_guard guard(lock_);
    draft_.destinationName = name;
    draft_.backend = backend;
    // A prepared sheet is dropped, along with its creation, only when the name or the place
    // differs from the one it was made for; until a new prepareRecoverySheet, canCreateRepository
    // and confirmRecoverySheet then return false.
    if (sheet_ && (sheet_->repositoryName != name || sheetBackend_ != backend)) {
        creation_.reset();
        sheet_.reset();
        sheetBackend_.reset();
    }
    step_ = Step::saveRecoverySheet;
    return step_;
}

RecoverySheet OnboardingCoordinator::prepareRecoverySheet() {
    std::unique_lock guard(lock_);
    if (!draft_.isReadyToCreate()) {
        throw OnboardingError::destinationNotChosen();
    }
    const auto name = draft_.destinationName;
    const auto backend = *draft_.backend;
    // Name and backend are copied first, because the lock is free while prepare runs and the draft
    // may change meanwhile.
    guard.unlock();
    auto creation = std::make_shared<RepositoryCreationCoordinator>(driver_, credentials_, store_);
    auto sheet = creation->prepare(name, backend);
    guard.lock();
    creation_ = std::move(creation);
    sheet_ = sheet;
    sheetBackend_ = backend;
    return sheet;
}

void OnboardingCoordinator::markRecoverySheetSaved() {
    std::lock_guard guard(lock_);
    if (creation_) {
        creation_->markRecoverySheetSaved();
    }
}

bool OnboardingCoordinator::confirmRecoverySheet(const std::string& typedPhrase) {
    std::lock_guard guard(lock_);
    // False when no sheet has been prepared, or when one was dropped by a changed destination.
    return creation_ && creation_->confirm(typedPhrase);
}

bool OnboardingCoordinator::canCreateRepository() const {
    std::lock_guard guard(lock_);
    return creation_ && creation_->canFinish();
}

Repository OnboardingCoordinator::createRepository(std::stop_token stopToken) {
    std::unique_lock guard(lock_);
    // A missing creation is checked before canFinish, so a flow with no prepared sheet gets
    // destinationNotChosen rather than the sheet error.
    if (!creation_ || !draft_.backend) {
        throw OnboardingError::destinationNotChosen();
    }
    if (!creation_->canFinish()) {
        throw RepositoryCreationCoordinator::CreationError::recoverySheetNotConfirmed();
    }
    // The local copy keeps the creation alive through finish, even if chooseDestination resets
    // creation_ while the lock is free.
    const auto creation = creation_;
    guard.unlock();

    // Other operations may run while restic works; the source set takes the draft as it is
    // afterwards, and is saved with the destination in one write: a destination saved alone
    // would be one this computer does not back up into.
    const auto repository = creation->finish(
        [this](const Repository& created) {
            // The callback takes lock_ itself; it can do so only because the outer guard was
            // unlocked above, since std::mutex cannot be locked twice by one thread.
            std::lock_guard draftGuard(lock_);
            SourceSet sourceSet;
            sourceSet.id = SourceSetID::random();
            sourceSet.name = "Everything";
            sourceSet.paths = draft_.sourcePaths;
            sourceSet.excludes = draft_.excludes;
            sourceSet.destinationIDs = {created.id};
            sourceSet.schedule = draft_.schedule;
            sourceSet.isEnabled = true;
            // The source set does not cross into other mounted file systems.
            sourceSet.stayOnOneFileSystem = true;
            return std::vector<SourceSet>{sourceSet};
        },
        std::move(stopToken));

    guard.lock();
    created_ = repository;
    // Reached only when finish returned, so a thrown failure leaves the step and created_ as they
    // were.
    step_ = Step::grantFullDiskAccess;
    return repository;
}

FullDiskAccess::Status OnboardingCoordinator::fullDiskAccessStatus() const {
    return FullDiskAccess::status();
}

std::string OnboardingCoordinator::fullDiskAccessConsequence() const {
    return FullDiskAccess::consequenceExplanation(
        FullDiskAccess::unreadableUserData(UserFolders::home(), FullDiskAccess::status()));
}

OnboardingCoordinator::Outcome OnboardingCoordinator::finish() {
    std::lock_guard guard(lock_);
    // Both the created destination and its sheet are needed, because the Outcome carries each.
    if (!created_ || !sheet_) {
        throw OnboardingError::repositoryNotCreated();
    }
    const auto sourceSets = store_->sourceSets();
    if (sourceSets.empty()) {
        throw OnboardingError::repositoryNotCreated();
    }
    step_ = Step::done;
    // The last source set in the store is taken as the one this run saved with its destination.
    return Outcome{*created_, sourceSets.back(), *sheet_, FullDiskAccess::status(), elapsed()};
}

} // namespace stowlark
