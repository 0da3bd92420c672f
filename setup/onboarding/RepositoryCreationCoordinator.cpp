#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticCapabilities.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "setup/destinations/DestinationSafety.hpp"
#include "setup/destinations/RepositoryFolder.hpp"
#include "setup/onboarding/NewDestination.hpp"
#include "setup/password/RepositoryPasswordGenerator.hpp"

#include <chrono>
#include <exception>
#include <fmt/format.h>

namespace stowlark {

namespace {

std::string description(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

StowlarkError asStowlarkError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        return error;
    } catch (...) {
        return StowlarkError::resticFailed(-1, description(std::current_exception()));
    }
}

} // namespace

const char* RepositoryCreationCoordinator::CreationError::what() const noexcept {
    switch (code_) {
    case Code::recoverySheetNotConfirmed:
        return "recoverySheetNotConfirmed";
    case Code::alreadyFinished:
        return "alreadyFinished";
    case Code::folderTaken:
        return sentence_.c_str();
    }
    return "";
}

RepositoryCreationCoordinator::RepositoryCreationCoordinator(
    std::shared_ptr<ResticDriver> driver, std::shared_ptr<CredentialStoring> credentials,
    std::shared_ptr<RepositoryStore> store, std::string hostName)
    : driver_(std::move(driver)), credentials_(std::move(credentials)), store_(std::move(store)),
      hostName_(std::move(hostName)) {}

RepositoryCreationCoordinator::Step RepositoryCreationCoordinator::step() const {
    std::lock_guard guard(lock_);
    return step_;
}

RecoverySheet RepositoryCreationCoordinator::prepare(const std::string& name,
                                                     const RepositoryBackend& backend) {
    // The sheet names the restic that will write the repository; asked before the lock,
    // since it may run restic.
    std::string resticVersion;
    try {
        resticVersion = driver_->version();
    } catch (...) {
        // A restic that cannot tell its version cannot create the repository either; what
        // the sheet can still say truthfully is which restic reads it.
        const auto oldest = ResticCapabilities::oldestSupported;
        resticVersion = fmt::format("{}.{}.{} or later", oldest.major, oldest.minor, oldest.patch);
    }
    const auto password = RepositoryPasswordGenerator::generate();
    {
        std::lock_guard guard(lock_);
        prepared_ = Prepared{RepositoryID::random(), name, backend, password};
        sheetSaved_ = false;
        typedConfirmation_ = false;
        step_ = Step::awaitingRecoverySheetConfirmation();
    }
    return RecoverySheet{name,
                         backend.kindName(),
                         backend.resticLocation(),
                         password,
                         std::chrono::system_clock::now(),
                         resticVersion,
                         hostName_};
}

std::optional<RepositoryID> RepositoryCreationCoordinator::preparedRepositoryID() const {
    std::lock_guard guard(lock_);
    return prepared_ ? std::optional(prepared_->id) : std::nullopt;
}

void RepositoryCreationCoordinator::markRecoverySheetSaved() {
    std::lock_guard guard(lock_);
    sheetSaved_ = true;
}

bool RepositoryCreationCoordinator::confirm(const std::string& typedPhrase) {
    const bool matches = ConfirmationPhrase::matches(typedPhrase);
    std::lock_guard guard(lock_);
    typedConfirmation_ = matches;
    return matches;
}

bool RepositoryCreationCoordinator::canFinish() const {
    std::lock_guard guard(lock_);
    return sheetSaved_ && typedConfirmation_ && prepared_;
}

RepositoryCreationCoordinator::Prepared RepositoryCreationCoordinator::beginCreating() {
    std::lock_guard guard(lock_);
    if (!step_.is<Step::AwaitingRecoverySheetConfirmation>()) {
        throw CreationError::alreadyFinished();
    }
    if (!sheetSaved_ || !typedConfirmation_ || !prepared_) {
        throw CreationError::recoverySheetNotConfirmed();
    }
    step_ = Step::creating();
    return *prepared_;
}

StowlarkError RepositoryCreationCoordinator::fail(const std::exception_ptr& failure) {
    auto error = asStowlarkError(failure);
    std::lock_guard guard(lock_);
    step_ = Step::failed(error);
    return error;
}

void RepositoryCreationCoordinator::refuseTakenFolder() const {
    std::optional<RepositoryBackend> backend;
    {
        std::lock_guard guard(lock_);
        if (prepared_) {
            backend = prepared_->backend;
        }
    }
    const auto* local = backend ? backend->get_if<RepositoryBackend::LocalFolder>() : nullptr;
    if (local == nullptr) {
        return;
    }
    // restic would only say "config file already exists"; the folder may have changed since
    // it was chosen, so it is read again here, before anything is stored.
    if (auto refusal = DestinationSafety::creationRefusal(RepositoryFolder::inspect(local->path))) {
        throw CreationError::folderTaken(std::move(*refusal));
    }
}

Repository RepositoryCreationCoordinator::finish(const SourceSetsFor& sourceSetsFor,
                                                 std::stop_token stopToken) {
    refuseTakenFolder();
    const auto prepared = beginCreating();

    Repository repository = newDestination(prepared.name, prepared.backend);
    repository.id = prepared.id;

    // Creating is what the user asked for: the keyring may ask to be unlocked, once.
    auto allowance = UnlockAllowance::once();
    bool passwordSaved = false;
    try {
        credentials_->setSecret(prepared.password, SecretKind::repositoryPassword, repository.id,
                                allowance, stopToken);
        passwordSaved = true;
        // The resolver gives init what every other operation gets: the object-storage keys
        // stored for this destination, and the SFTP checks.
        auto reference = RepositoryResolver(credentials_).reference(repository, stopToken);
        reference.password = prepared.password;
        repository.resticRepositoryID = driver_->initializeRepository(reference, stopToken);
    } catch (...) {
        // Nothing was created, so no secret of this destination may stay behind. A stop does
        // not keep a saved password: it is taken back all the same, asking no one, within the
        // keyring's own deadlines. A save that the stop left behind takes itself back.
        try {
            if (passwordSaved && stopToken.stop_requested()) {
                auto none = UnlockAllowance::none();
                credentials_->deleteAllSecrets(repository.id, none);
            } else {
                credentials_->deleteAllSecrets(repository.id, allowance, stopToken);
            }
        } catch (...) {
        }
        // The cause rides along, so that a screen can tell a keyring that refused the
        // password from restic; whoever catches the StowlarkError sees no difference.
        std::throw_with_nested(fail(std::current_exception()));
    }

    const auto sourceSets = sourceSetsFor ? sourceSetsFor(repository) : std::vector<SourceSet>{};
    try {
        store_->mutate([&](RepositoryConfiguration& configuration) {
            configuration.repositories.push_back(repository);
            configuration.sourceSets.insert(configuration.sourceSets.end(), sourceSets.begin(),
                                            sourceSets.end());
        });
    } catch (...) {
        // The repository exists now and only this password opens it: keep it.
        throw fail(std::make_exception_ptr(StowlarkError::resticFailed(
            -1, "The repository was created at " + repository.resticLocation() +
                    ", but the configuration could not be saved: " +
                    description(std::current_exception()) +
                    ". Its password is kept, and the recovery sheet opens it.")));
    }

    std::lock_guard guard(lock_);
    step_ = Step::finished(repository.id);
    return repository;
}

void RepositoryCreationCoordinator::storeS3Credentials(const std::string& accessKeyID,
                                                       const std::string& secretAccessKey,
                                                       const RepositoryID& id,
                                                       std::stop_token stopToken) {
    // The user typed the keys: the keyring may ask to be unlocked, once for both.
    auto allowance = UnlockAllowance::once();
    credentials_->setSecret(accessKeyID, SecretKind::s3AccessKeyID, id, allowance, stopToken);
    credentials_->setSecret(secretAccessKey, SecretKind::s3SecretAccessKey, id, allowance,
                            stopToken);
}

} // namespace stowlark
