#include "app/model/AppModel.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/qt/WaitFor.hpp"

namespace stowlark::test {
namespace {

using Password = ExistingRepositoryConnector::Password;

constexpr const char* usbPassword = "ACDE-FGHJ-KMNP-QRTU-VWXY-3469";
constexpr const char* otherPassword = "WXYZ-FGHJ-KMNP-QRTU-VWXY-3469";

/// Two backups made by a lost computer wait on two disks; this computer backs up its
/// Documents into whatever it connects.
class AppModelConnectTest : public ModelFixture {
protected:
    std::filesystem::path documents = folder / "home/Documents";
    std::filesystem::path usbPlace = folder / "disks/USB disk";
    std::filesystem::path otherPlace = folder / "disks/Other disk";

    void SetUp() override {
        writeFile(documents / "letter.txt", "Dear reader");
        ResticDriver driver(resticExecutable, folder / "elsewhere-cache");
        driver.initializeRepository({usbPlace.string(), usbPassword, {}});
        driver.initializeRepository({otherPlace.string(), otherPassword, {}});
    }

    SourceSet documentsSet(std::vector<RepositoryID> destinations) const {
        auto set = sourceSet("Documents", std::move(destinations));
        set.paths = {documents.string()};
        return set;
    }
    std::optional<std::string> passwordOf(const RepositoryID& id) const {
        return credentials->secret(SecretKind::repositoryPassword, id);
    }
    /// backsUp asks for a backup into the destination and waits for the backup there to end,
    /// whoever started it; the checks and restore tests the ticks start after it, there or at
    /// the other disk, are not waited for. The mark of a running backup goes with the refresh
    /// that reads its record, so the last backup is known by then.
    static bool backsUp(AppModel& model, const Repository& repository) {
        model.backUpNow(repository);
        const bool ended =
            waitFor([&] { return !model.state().runningRepositories.contains(repository.id); },
                    std::chrono::minutes(2));
        return ended && model.state().lastBackupByRepository.contains(repository.id);
    }
};

TEST_F(AppModelConnectTest, TwoConnectedBackupsAreTwoDestinations) {
    configure({}, {documentsSet({})});
    auto model = makeModel();
    const auto connector = model->existingRepositoryConnector();
    std::vector<Repository> connected;
    for (const auto& [name, place, password] :
         {std::tuple{"USB disk", usbPlace, usbPassword},
          std::tuple{"Other disk", otherPlace, otherPassword}}) {
        connected.push_back(connector->connect(name, RepositoryBackend::localFolder(place.string()),
                                               Password::fromTyped(password), {}, folder / "home"));
        ASSERT_EQ(model->connectedExistingRepository(connected.back(), true), std::nullopt);
    }
    const auto& usb = connected[0];
    const auto& other = connected[1];
    ASSERT_NE(usb.id, other.id);
    EXPECT_EQ(model->state().sourceSets.front().destinationIDs, (std::vector{usb.id, other.id}));
    EXPECT_EQ(passwordOf(usb.id), usbPassword);
    EXPECT_EQ(passwordOf(other.id), otherPassword);
    EXPECT_TRUE(backsUp(*model, usb));
    EXPECT_TRUE(backsUp(*model, other));
    EXPECT_TRUE(model->state().passwordRefusedRepositories.empty());

    // A check the schedule started there since its backup holds a removal back until it ends.
    ASSERT_TRUE(waitFor([&] { return !model->state().activity.contains(usb.id); },
                        std::chrono::minutes(2)));
    ASSERT_EQ(model->removeRepository(usb), std::nullopt);
    ASSERT_EQ(model->state().repositories.size(), 1u);
    EXPECT_EQ(model->state().repositories.front().id, other.id);
    EXPECT_EQ(passwordOf(other.id), otherPassword);
    EXPECT_TRUE(backsUp(*model, other));

    // Connected again, the backup is a new destination with no history of the removed one.
    const auto again =
        connector->connect("USB disk", RepositoryBackend::localFolder(usbPlace.string()),
                           Password::fromTyped(usbPassword), {}, folder / "home");
    ASSERT_EQ(model->connectedExistingRepository(again, true), std::nullopt);
    EXPECT_NE(again.id, usb.id);
    EXPECT_FALSE(model->state().lastBackupByRepository.contains(again.id));
}

// The configuration an earlier build wrote, with both disks under the nil identifier and the
// other disk's password saved last, is mended as the application starts.
TEST_F(AppModelConnectTest, DestinationsThatSharedAnIdentifierAreMendedAtTheStart) {
    const RepositoryID nil;
    RepositoryConfiguration written;
    written.repositories = {folderDestination("USB disk", usbPlace),
                            folderDestination("Other disk", otherPlace)};
    for (auto& repository : written.repositories) {
        repository.id = nil;
    }
    written.sourceSets = {documentsSet({nil})};
    writeFile(support / "repositories.json", Json(written).dump(2));
    credentials->setSecret(otherPassword, SecretKind::repositoryPassword, nil);
    {
        HistoryStore history(support / "history.sqlite");
        history.record(HistoryBuilder::drill(nil, start - std::chrono::hours(1), false));
        history.record(HistoryBuilder::run(nil, RunKind::backup, RunOutcome::succeeded,
                                           start - std::chrono::hours(2),
                                           start - std::chrono::hours(2)));
    }

    // Each has an identifier of its own before the first window reads them.
    auto model = makeModel();
    const auto repositories = model->state().repositories;
    ASSERT_EQ(repositories.size(), 2u);
    const Repository& usb = repositories[0];
    const Repository& other = repositories[1];
    ASSERT_NE(usb.id, other.id);

    // The password opens the other disk and goes to it; the USB disk's card asks for its own.
    ASSERT_TRUE(
        waitFor([&] { return model->state().passwordRefusedRepositories.contains(usb.id); }));
    EXPECT_FALSE(model->state().passwordRefusedRepositories.contains(other.id));
    EXPECT_EQ(passwordOf(other.id), otherPassword);
    EXPECT_EQ(passwordOf(usb.id), std::nullopt);
    EXPECT_EQ(passwordOf(nil), std::nullopt);

    // The rows of the shared identifier are nobody's: neither card shows their backup or drill.
    // The other disk, whose password works, may have made a backup of its own by now, as the
    // first tick starts one, and a drill after it: those are known by their times.
    const Date sharedBackup = start - std::chrono::hours(2);
    const Date sharedDrill = start - std::chrono::hours(1);
    for (const auto& repository : repositories) {
        SCOPED_TRACE(repository.name);
        const auto& lastBackups = model->state().lastBackupByRepository;
        const auto backup = lastBackups.find(repository.id);
        EXPECT_TRUE(backup == lastBackups.end() || backup->second != sharedBackup);
        const auto drill = model->history().lastDrill(repository.id);
        EXPECT_TRUE(!drill || drill->finishedAt != sharedDrill);
    }
    EXPECT_TRUE(backsUp(*model, other));

    // The password from the USB disk's recovery sheet mends it.
    model->existingRepositoryConnector()->replacePassword(usb, Password::fromTyped(usbPassword));
    model->replacedRepositoryPassword(usb);
    EXPECT_TRUE(backsUp(*model, usb));
    EXPECT_FALSE(model->state().passwordRefusedRepositories.contains(usb.id));
}

} // namespace
} // namespace stowlark::test
