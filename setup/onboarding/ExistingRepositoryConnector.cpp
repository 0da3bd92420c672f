#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/output/ErrorMapper.hpp"
#include "setup/destinations/ConnectionTester.hpp"
#include "setup/destinations/DestinationSafety.hpp"
#include "setup/destinations/RepositoryFolder.hpp"
#include "setup/onboarding/NewDestination.hpp"

#include <algorithm>
#include <stdexcept>

namespace stowlark {

namespace {

using Code = ExistingRepositoryConnector::ConnectError::Code;
using ConnectError = ExistingRepositoryConnector::ConnectError;

// Long enough for a slow disk waking up or a remote place; a test that ends sooner is
// answered sooner.
constexpr double testTimeout = 120;

// A password no one chooses: restic refusing it is how a repository shows itself before the
// user's own is known.
constexpr std::string_view recognitionPassword = "stowlark-recognition-only-not-a-password";

constexpr std::string_view wrongPasswordSentence =
    "This password does not open this backup. Type it exactly as the recovery sheet shows it — "
    "capital letters and hyphens count.";

// locationKey is a place's restic location with a folder's trailing separators removed, so
// that "/a/b/" and "/a/b" name one backup.
std::string locationKey(const RepositoryBackend& backend, const RemovableDisks& disks) {
    auto location = backend.resticLocation(disks);
    if (location.starts_with('/')) {
        location = std::filesystem::path(location).lexically_normal().string();
        while (location.size() > 1 && location.ends_with('/')) {
            location.pop_back();
        }
    }
    return location;
}

// lacksKeys is true for a folder on this computer that is no backup by its own entries:
// restic answers a stray file named "config" as it answers a wrong password. The folder step
// of setup reads the same entries, so that what it says agrees with what is offered here.
bool lacksKeys(const std::string& location) {
    return location.starts_with('/') &&
           RepositoryFolder::inspect(location) != RepositoryFolder::Contents::backup;
}

// resticText is the part of an error that carries restic's own words.
std::string resticText(const StowlarkError& error) {
    if (const auto* pack = error.getIf<StowlarkError::CorruptedPack>()) {
        return pack->detail;
    }
    if (const auto* failed = error.getIf<StowlarkError::ResticFailed>()) {
        return failed->message;
    }
    if (const auto* malformed = error.getIf<StowlarkError::MalformedResticOutput>()) {
        return malformed->detail;
    }
    return {};
}

ConnectError connectError(const StowlarkError& error) {
    if (error.is<StowlarkError::WrongPassword>()) {
        return {Code::wrongPassword, std::string(wrongPasswordSentence)};
    }
    if (error.is<StowlarkError::RepositoryNotFound>()) {
        return {Code::placeGone,
                "This folder is not there. If it is on a disk, connect the disk and try again."};
    }
    const auto problem = ErrorMapper::openingProblem(resticText(error));
    if (problem == ErrorMapper::OpeningProblem::damaged) {
        return {Code::damaged, "This backup’s key or configuration file is damaged, so restic "
                               "cannot open the backup."};
    }
    if (problem == ErrorMapper::OpeningProblem::unsupportedVersion) {
        return {Code::unsupportedVersion,
                "This backup is stored in a newer format than the restic that Stowlark uses can "
                "read."};
    }
    return {Code::failed, error.plainEnglishMessage()};
}

// TypedPassword answers a destination's password with the one typed and its other secrets (an
// object store's access keys) from the saved ones, if any: a typed password is tried with what
// the destination already has, and nothing is written anywhere.
class TypedPassword final : public CredentialStoring {
public:
    TypedPassword(std::string password, std::shared_ptr<const CredentialStoring> saved)
        : password_(std::move(password)), saved_(std::move(saved)) {}

    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken) const override {
        if (kind == SecretKind::repositoryPassword) {
            return password_;
        }
        return saved_ ? saved_->secret(kind, id, std::move(stopToken)) : std::nullopt;
    }
    std::optional<std::string> secretUnlocking(SecretKind kind, const RepositoryID& id,
                                               UnlockAllowance& allowance,
                                               std::stop_token stopToken) const override {
        if (kind == SecretKind::repositoryPassword) {
            return password_;
        }
        return saved_ ? saved_->secretUnlocking(kind, id, allowance, std::move(stopToken))
                      : std::nullopt;
    }
    void setSecret(const std::string&, SecretKind, const RepositoryID&, UnlockAllowance&,
                   std::stop_token) override {
        throw std::logic_error("a typed password is only tried, never kept");
    }
    void deleteSecret(SecretKind, const RepositoryID&, UnlockAllowance&, std::stop_token) override {
        throw std::logic_error("a typed password is only tried, never kept");
    }
    void deleteAllSecrets(const RepositoryID&, UnlockAllowance&, std::stop_token) override {
        throw std::logic_error("a typed password is only tried, never kept");
    }

private:
    std::string password_;
    std::shared_ptr<const CredentialStoring> saved_;
};

ConnectError alreadyConnected(const std::string& name) {
    return {Code::alreadyConnected, ExistingRepositoryConnector::alreadyConnectedSentence(name)};
}

} // namespace

ExistingRepositoryConnector::Password
ExistingRepositoryConnector::Password::fromTyped(std::string typed) {
    Password password{std::move(typed), false};
    auto& text = password.text;
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
        password.strippedLineBreak = true;
    } else if (text.ends_with('\n') || text.ends_with('\r')) {
        text.pop_back();
        password.strippedLineBreak = true;
    }
    return password;
}

ExistingRepositoryConnector::ExistingRepositoryConnector(
    std::shared_ptr<ResticDriver> driver, std::shared_ptr<CredentialStoring> credentials,
    std::shared_ptr<RepositoryStore> store, RemovableDisks disks)
    : driver_(std::move(driver)), credentials_(std::move(credentials)), store_(std::move(store)),
      disks_(std::move(disks)) {}

ConnectionTestResult
ExistingRepositoryConnector::testWith(const Repository& candidate,
                                      std::shared_ptr<const CredentialStoring> secrets,
                                      std::stop_token stopToken) const {
    const ConnectionTester tester(
        driver_,
        std::make_shared<RepositoryResolver>(std::move(secrets),
                                             RepositoryResolver::sessionSshAgent(), disks_),
        testTimeout, disks_);
    return tester.test(candidate, std::move(stopToken));
}

void ExistingRepositoryConnector::forgetPassword(const RepositoryID& id) const {
    // No password may stay behind without its destination.
    try {
        credentials_->deleteSecret(SecretKind::repositoryPassword, id);
    } catch (...) {
    }
}

std::string ExistingRepositoryConnector::alreadyConnectedSentence(const std::string& name) {
    return "This backup is already connected as “" + name + "”.";
}

std::string ExistingRepositoryConnector::noBackupSentence(const RepositoryBackend& backend) {
    if (backend.is<RepositoryBackend::Sftp>()) {
        return "There is no backup in this folder on the SFTP server.";
    }
    if (const auto* s3 = backend.get_if<RepositoryBackend::S3Compatible>()) {
        // A prefix names a folder inside the bucket, where other backups may lie beside it.
        const auto& prefix = s3->settings.prefix;
        return prefix && !prefix->empty() ? "There is no backup in this folder of the bucket."
                                          : "There is no backup in this bucket.";
    }
    return "There is no backup in this folder.";
}

ExistingRepositoryConnector::Recognition
ExistingRepositoryConnector::recognise(const RepositoryBackend& backend,
                                       std::stop_token stopToken) const {
    Repository candidate;
    candidate.backend = backend;
    // Only the place is asked about; the user's keyring stays out of it.
    auto probe = std::make_shared<InMemoryCredentialStore>();
    probe->setSecret(std::string(recognitionPassword), SecretKind::repositoryPassword,
                     candidate.id);
    const auto result = testWith(candidate, probe, std::move(stopToken));
    using Outcome = ConnectionTestResult::Outcome;
    if (result.outcome.is<Outcome::ExistingRepository>()) {
        return {true, std::nullopt};
    }
    if (result.outcome.is<Outcome::ReachableButEmpty>()) {
        return {false, std::nullopt};
    }
    auto error = *result.error();
    if (error.is<StowlarkError::WrongPassword>()) {
        return {!lacksKeys(candidate.backend.resticLocation(disks_)), std::nullopt};
    }
    // A damaged config is still a repository; restic reads the key before the config.
    if (ErrorMapper::openingProblem(resticText(error))) {
        return {true, std::nullopt};
    }
    return {false, std::move(error)};
}

std::string ExistingRepositoryConnector::verify(const Repository& candidate,
                                                const Password& password,
                                                std::shared_ptr<const CredentialStoring> saved,
                                                std::stop_token stopToken) const {
    if (password.text.empty()) {
        throw ConnectError(Code::emptyPassword, "Type the password from the recovery sheet.");
    }
    // The typed password is tried from memory: the keyring sees it only once restic took it.
    const auto result = testWith(
        candidate, std::make_shared<TypedPassword>(password.text, std::move(saved)), stopToken);
    using Outcome = ConnectionTestResult::Outcome;
    if (const auto* existing = result.outcome.get_if<Outcome::ExistingRepository>()) {
        return existing->id;
    }
    const auto error = result.error();
    if (result.outcome.is<Outcome::ReachableButEmpty>() ||
        (error->is<StowlarkError::WrongPassword>() &&
         lacksKeys(candidate.backend.resticLocation(disks_)))) {
        throw ConnectError(Code::noRepository, noBackupSentence(candidate.backend));
    }
    throw connectError(*error);
}

Repository ExistingRepositoryConnector::connect(const std::string& name,
                                                const RepositoryBackend& backend,
                                                const Password& password,
                                                const std::vector<std::string>& backedUp,
                                                const std::filesystem::path& home,
                                                std::stop_token stopToken) const {
    if (const auto* local = backend.get_if<RepositoryBackend::LocalFolder>()) {
        const auto verdict = DestinationSafety::check(local->path, backedUp, home);
        // A stray "config" refuses only a new backup; here it is a place without a backup,
        // which verifying below says in the words of connecting.
        if (verdict.isRefusal() && !verdict.is<DestinationSafety::Verdict::HoldsForeignConfig>()) {
            throw ConnectError(Code::unsafePlace, verdict.message(home).value_or(""));
        }
    }
    const auto key = locationKey(backend, disks_);
    const auto findConnected = [&](const std::vector<Repository>& repositories,
                                   const std::optional<std::string>& resticID) {
        return std::ranges::find_if(repositories, [&](const Repository& configured) {
            return locationKey(configured.backend, disks_) == key ||
                   (resticID && configured.resticRepositoryID == resticID);
        });
    };
    // Asked before restic runs, so that a backup connected already is refused at once.
    {
        const auto configured = store_->repositories();
        if (const auto found = findConnected(configured, std::nullopt); found != configured.end()) {
            throw alreadyConnected(found->name);
        }
    }
    Repository candidate;
    candidate.backend = backend;
    const auto resticID = verify(candidate, password, nullptr, stopToken);

    auto repository = newDestination(name, backend);
    repository.resticRepositoryID = resticID;

    // A failure takes back only what this attempt stored: the identifier is new, so no
    // password kept before the attempt is under it.
    try {
        // Connecting is what the user asked for: the keyring may ask to be unlocked, once.
        auto allowance = UnlockAllowance::once();
        credentials_->setSecret(password.text, SecretKind::repositoryPassword, repository.id,
                                allowance, stopToken);
        // Checked and added in one locked edit: two connections of one backup cannot both
        // pass. The same repository reached at another place counts as connected too.
        store_->mutate([&](RepositoryConfiguration& configuration) {
            if (const auto found = findConnected(configuration.repositories, resticID);
                found != configuration.repositories.end()) {
                throw alreadyConnected(found->name);
            }
            configuration.repositories.push_back(repository);
        });
    } catch (const ConnectError&) {
        forgetPassword(repository.id);
        throw;
    } catch (const std::exception& error) {
        forgetPassword(repository.id);
        throw ConnectError(Code::failed,
                           std::string("The backup could not be connected: ") + error.what());
    }
    return repository;
}

void ExistingRepositoryConnector::replacePassword(const Repository& repository,
                                                  const Password& password,
                                                  std::stop_token stopToken) const {
    // An object store's access keys are the destination's own, read as its runs read them.
    verify(repository, password, credentials_, stopToken);
    try {
        // Saving is what the user asked for: the keyring may ask to be unlocked, once.
        auto allowance = UnlockAllowance::once();
        credentials_->setSecret(password.text, SecretKind::repositoryPassword, repository.id,
                                allowance, stopToken);
    } catch (const std::exception& error) {
        throw ConnectError(Code::failed,
                           std::string("The password opens the backup, but it could not be "
                                       "saved: ") +
                               error.what());
    }
}

} // namespace stowlark
