#include "setup/onboarding/IdentifierMending.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/exclusions/ExcludeRuleSet.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"
#include "setup/onboarding/NewDestination.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using test::HistoryBuilder;

const RepositoryID nil;
const Date connectedAt = dateFromUnixSeconds(1'790'000'000);

/// Two backups on two disks, each with its own password, and a computer whose configuration
/// an earlier build wrote: destinations connected under the nil identifier.
class IdentifierMendingResticTest : public ::testing::Test {
protected:
    IdentifierMendingResticTest() {
        test::SourceTree::write(source);
        for (const auto& [place, password] :
             {std::pair{usbPlace, usbPassword}, std::pair{otherPlace, otherPassword}}) {
            driver->initializeRepository({place.string(), password, {}});
        }
    }

    /// destination is a connected destination as the earlier build stored it.
    static Repository destination(const std::string& name, const std::filesystem::path& place,
                                  const RepositoryID& id) {
        auto repository = newDestination(name, RepositoryBackend::localFolder(place.string()));
        repository.id = id;
        repository.createdAt = connectedAt;
        return repository;
    }

    /// writeConfiguration writes the file as the earlier build did, which this store would
    /// refuse to save.
    void writeConfiguration(const std::vector<Repository>& repositories) const {
        RepositoryConfiguration configuration;
        configuration.repositories = repositories;
        std::vector<RepositoryID> ids;
        for (const auto& repository : repositories) {
            ids.push_back(repository.id);
        }
        configuration.sourceSets = {SourceSet::suggestedForHomeFolder(source.string(), ids)};
        test::writeFile(configurationFile, Json(configuration).dump(2));
    }

    /// mending reads the configuration as the application does at its start.
    IdentifierMending mending() {
        store = std::make_shared<RepositoryStore>(configurationFile);
        return IdentifierMending(store, credentials, history);
    }
    ExistingRepositoryConnector connector() const {
        return ExistingRepositoryConnector(driver, credentials, store);
    }
    void backUp(const Repository& repository) const {
        driver->backup(RepositoryResolver(credentials).reference(repository), {source.string()},
                       ExcludeRuleSet{}, {}, "new-laptop", true, false);
    }
    std::optional<std::string> password(const RepositoryID& id) const {
        return credentials->secret(SecretKind::repositoryPassword, id);
    }
    std::size_t runsOf(const RepositoryID& id) const { return history->recentRuns(100, id).size(); }
    /// recordRuns writes one backup under the identifier before the destination was added,
    /// and one after.
    void recordRuns(const RepositoryID& id) const {
        for (const auto at :
             {connectedAt - std::chrono::hours(48), connectedAt + std::chrono::hours(1)}) {
            history->record(HistoryBuilder::run(id, RunKind::backup, RunOutcome::succeeded, at,
                                                at + std::chrono::minutes(1)));
        }
    }

    test::TemporaryFolder folder;
    std::filesystem::path source = folder / "home/Documents";
    std::filesystem::path usbPlace = folder / "usb/Stowlark";
    std::filesystem::path otherPlace = folder / "other/Stowlark";
    std::string usbPassword = "usb-disk-password";
    std::string otherPassword = "other-disk-password";
    std::filesystem::path configurationFile = folder / "support/repositories.json";
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "support/history.sqlite");
    std::shared_ptr<RepositoryStore> store;
};

TEST_F(IdentifierMendingResticTest, ALoneHolderOfTheNilIdentifierTakesItsPasswordAndHistory) {
    const auto kept = destination("Other disk", otherPlace, RepositoryID::random());
    writeConfiguration({destination("USB disk", usbPlace, nil), kept});
    credentials->setSecret(usbPassword, SecretKind::repositoryPassword, nil);
    credentials->setSecret(otherPassword, SecretKind::repositoryPassword, kept.id);
    recordRuns(nil);
    recordRuns(kept.id);

    auto mend = mending();
    EXPECT_FALSE(mend.mend());

    const auto repositories = store->repositories();
    ASSERT_EQ(repositories.size(), 2u);
    const auto& usb = repositories[0];
    EXPECT_NE(usb.id, nil);
    EXPECT_EQ(repositories[1], kept);
    EXPECT_EQ(store->sourceSets().front().destinationIDs, (std::vector{kept.id, usb.id}));
    // Saved: the next start reads the mended file and finds nothing to mend.
    EXPECT_EQ(RepositoryStore(configurationFile).configuration(), store->configuration());
    EXPECT_FALSE(mending().mend());

    EXPECT_EQ(password(usb.id), usbPassword);
    EXPECT_EQ(password(nil), std::nullopt);
    EXPECT_EQ(password(kept.id), otherPassword);
    // The run since it was connected is its own; the older one was a removed destination's.
    EXPECT_EQ(runsOf(usb.id), 1u);
    EXPECT_EQ(runsOf(nil), 1u);
    EXPECT_EQ(runsOf(kept.id), 2u);

    EXPECT_NO_THROW(backUp(usb));
    EXPECT_NO_THROW(backUp(kept));
    EXPECT_TRUE(mend.placeLeftoverPassword(connector()).empty());
}

TEST_F(IdentifierMendingResticTest, ASharedPasswordGoesToTheBackupItOpens) {
    // The other disk was connected last, so its password was saved over the USB disk's.
    writeConfiguration(
        {destination("USB disk", usbPlace, nil), destination("Other disk", otherPlace, nil)});
    credentials->setSecret(otherPassword, SecretKind::repositoryPassword, nil);
    recordRuns(nil);

    auto mend = mending();
    EXPECT_TRUE(mend.mend());
    const auto repositories = store->repositories();
    ASSERT_EQ(repositories.size(), 2u);
    const auto& usb = repositories[0];
    const auto& other = repositories[1];
    EXPECT_NE(usb.id, nil);
    EXPECT_NE(other.id, nil);
    EXPECT_NE(usb.id, other.id);
    EXPECT_EQ(store->sourceSets().front().destinationIDs, (std::vector{usb.id, other.id}));

    // The disk it opens is away: nobody gets it yet, and it is kept for the next start.
    std::filesystem::rename(otherPlace, folder / "away");
    EXPECT_EQ(mend.placeLeftoverPassword(connector()), (std::vector{usb.id, other.id}));
    EXPECT_EQ(password(nil), otherPassword);
    std::filesystem::rename(folder / "away", otherPlace);

    EXPECT_EQ(mend.placeLeftoverPassword(connector()), std::vector{usb.id});
    EXPECT_EQ(password(other.id), otherPassword);
    EXPECT_EQ(password(usb.id), std::nullopt);
    EXPECT_EQ(password(nil), std::nullopt);
    EXPECT_NO_THROW(backUp(other));
    // No password was saved for it: that is what it says, not that a password fails.
    test::expectError<StowlarkError::PasswordMissing>([&] { backUp(usb); });

    // Whose the rows under the shared identifier were cannot be told: they are nobody's.
    EXPECT_EQ(runsOf(usb.id), 0u);
    EXPECT_EQ(runsOf(other.id), 0u);
    EXPECT_EQ(runsOf(nil), 2u);
}

} // namespace
} // namespace stowlark
