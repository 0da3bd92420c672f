/*
 * Exercises ExistingRepositoryConnector against a real restic executable. The fixture makes a
 * backup in a local folder on a first Computer through RepositoryCreationCoordinator's prepare,
 * sheet-saved, confirm and finish steps. It then backs up a source tree into it once under the
 * host "old-laptop". A second Computer, with its own configuration, keyring and cache, starts
 * empty and has only the sheet. The tests connect, refuse and repair passwords from either side,
 * and after every refusal check that no repository or secret was kept.
 */
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/exclusions/ExcludeRuleSet.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/RemovableDisks.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "setup/destinations/DestinationSafety.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Connector = ExistingRepositoryConnector;
using Code = Connector::ConnectError::Code;

/// Computer is one computer's own configuration, keyring and restic cache: two of them share
/// nothing but the backup folder.
struct Computer {
    // Cache and configuration both sit under the given support folder, so Computers built on
    // different folders share only what a test hands them.
    explicit Computer(const std::filesystem::path& support)
        : driver(std::make_shared<ResticDriver>(test::resticExecutable, support / "cache")),
          store(std::make_shared<RepositoryStore>(support / "config/repositories.json")) {}

    Connector connector() const { return Connector(driver, credentials, store); }
    // Looks up the repository's saved password in this Computer's own credentials, so a missing or
    // wrong one shows up when restic runs.
    ResticRepositoryReference reference(const Repository& repository) const {
        return RepositoryResolver(credentials).reference(repository);
    }
    // Backs up one source folder with no exclusions under the given host name.
    BackupResult backUp(const Repository& repository, const std::filesystem::path& source,
                        const std::string& host) const {
        return driver->backup(reference(repository), {source.string()}, ExcludeRuleSet{}, {}, host,
                              true, false);
    }

    std::shared_ptr<ResticDriver> driver;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RepositoryStore> store;
};

// Returns the code of the ConnectError the attempt throws; if nothing is thrown it records a
// failure and returns Code::failed.
Code refusal(const std::function<void()>& attempt) {
    try {
        attempt();
    } catch (const Connector::ConnectError& error) {
        return error.code();
    }
    ADD_FAILURE() << "not refused";
    return Code::failed;
}

/// The first computer made the backup on a disk and printed its recovery sheet; the second
/// starts empty and only has the disk and the sheet.
class ExistingRepositoryConnectorResticTest : public ::testing::Test {
protected:
    ExistingRepositoryConnectorResticTest() {
        // Writes the source tree before the first backup so the snapshot has files to restore.
        test::SourceTree::write(source);
        RepositoryCreationCoordinator creation(first.driver, first.credentials, first.store);
        // The sheet keeps the password the second Computer later types.
        sheet = creation.prepare("Backup Disk", RepositoryBackend::localFolder(place.string()));
        creation.markRecoverySheetSaved();
        creation.confirm("I have saved the password");
        made = creation.finish();
        firstBackup = first.backUp(made, source, "old-laptop");
    }

    test::TemporaryFolder folder;
    std::filesystem::path source = folder / "home-a/Documents";
    std::filesystem::path place = folder / "disk/Stowlark";
    Computer first{folder / "support-a"};
    Computer second{folder / "support-b"};
    RecoverySheet sheet;
    Repository made;
    BackupResult firstBackup;
};

TEST_F(ExistingRepositoryConnectorResticTest, TheSheetsPasswordConnectsTheBackupOnAnEmptyComputer) {
    const auto backend = RepositoryBackend::localFolder(place.string());
    const auto connector = second.connector();
    // An existing empty folder holds no repository and, unlike an unreachable one, reports no
    // failure.
    EXPECT_TRUE(connector.recognise(backend).holdsRepository);
    std::filesystem::create_directories(folder / "disk/empty");
    const auto empty =
        connector.recognise(RepositoryBackend::localFolder((folder / "disk/empty").string()));
    EXPECT_FALSE(empty.holdsRepository);
    EXPECT_FALSE(empty.failure);

    // A wrong password, or one with a changed letter, leaves no trace.
    for (const auto& typed : {std::string("wrong"), sheet.password + "X"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(refusal([&] {
                      connector.connect("Found", backend, Connector::Password::fromTyped(typed), {},
                                        folder / "home-b");
                  }),
                  Code::wrongPassword);
        EXPECT_TRUE(second.store->repositories().empty());
        EXPECT_EQ(second.credentials->count(), 0u);
    }

    // Pasted from the document, with its line break.
    const auto password = Connector::Password::fromTyped(sheet.password + "\n");
    // The trailing line break is stripped, so the secret saved below equals the sheet's password.
    EXPECT_TRUE(password.strippedLineBreak);
    const auto connected = connector.connect("Found", backend, password, {}, folder / "home-b");
    // The connected destination keeps restic's repository id but gets a new id of its own on this
    // computer.
    EXPECT_EQ(connected.resticRepositoryID, made.resticRepositoryID);
    EXPECT_NE(connected.id, made.id);
    EXPECT_EQ(second.store->repositories(), std::vector{connected});
    EXPECT_EQ(second.credentials->secret(SecretKind::repositoryPassword, connected.id),
              sheet.password);

    const auto versions = second.driver->listSnapshots(second.reference(connected));
    ASSERT_EQ(versions.size(), 1u);
    // The only snapshot is the fixture's, under the first computer's host.
    EXPECT_EQ(versions.front().hostname, "old-laptop");
    const auto target = folder / "restored";
    const auto file = (source / "data/big.bin").string();
    second.driver->restore(second.reference(connected), versions.front().id, target, {file}, false);
    // restic restores a file under its full path inside the target, so the leading '/' is dropped
    // before joining.
    EXPECT_EQ(test::readFile(target / file.substr(1)), test::readFile(file));

    // The same folder typed with a trailing slash is refused, and the store still holds one
    // repository.
    EXPECT_EQ(refusal([&] {
                  connector.connect("Again", RepositoryBackend::localFolder(place.string() + "/"),
                                    password, {}, folder / "home-b");
              }),
              Code::alreadyConnected);
    EXPECT_EQ(second.store->repositories().size(), 1u);
}

// Every backup connected is a destination of its own: its own identifier and password, its own
// backups; one removed, or one refused because it is connected already, leaves the others whole.
TEST_F(ExistingRepositoryConnectorResticTest, TwoConnectedBackupsEachKeepTheirOwnPassword) {
    const auto otherPlace = folder / "other-disk/Stowlark";
    RepositoryCreationCoordinator creation(first.driver, first.credentials, first.store);
    const auto otherSheet =
        creation.prepare("Other disk", RepositoryBackend::localFolder(otherPlace.string()));
    creation.markRecoverySheetSaved();
    creation.confirm("I have saved the password");
    first.backUp(creation.finish(), source, "old-laptop");
    // The passwords differ, so one saved under the wrong destination would show as a mismatch.
    ASSERT_NE(otherSheet.password, sheet.password);

    const auto connector = second.connector();
    const auto usb =
        connector.connect("USB disk", RepositoryBackend::localFolder(place.string()),
                          Connector::Password::fromTyped(sheet.password), {}, folder / "home-b");
    const auto other = connector.connect(
        "Other disk", RepositoryBackend::localFolder(otherPlace.string()),
        Connector::Password::fromTyped(otherSheet.password), {}, folder / "home-b");
    EXPECT_NE(usb.id, RepositoryID());
    EXPECT_NE(other.id, RepositoryID());
    EXPECT_NE(usb.id, other.id);
    const auto passwordOf = [&](const Repository& repository) {
        return second.credentials->secret(SecretKind::repositoryPassword, repository.id);
    };
    EXPECT_EQ(passwordOf(usb), sheet.password);
    EXPECT_EQ(passwordOf(other), otherSheet.password);
    for (const auto& repository : {usb, other}) {
        SCOPED_TRACE(repository.name);
        EXPECT_NO_THROW(second.backUp(repository, source, "new-laptop"));
        // Two snapshots each: the first computer's and this one's.
        EXPECT_EQ(second.driver->listSnapshots(second.reference(repository)).size(), 2u);
    }

    // The same backup through a symbolic link is refused once restic names it, and no saved
    // password changes.
    std::filesystem::create_directory_symlink(place.parent_path(), folder / "usb-link");
    const auto credentialsBefore = second.credentials->count();
    EXPECT_EQ(refusal([&] {
                  connector.connect("Again",
                                    RepositoryBackend::localFolder(
                                        (folder / "usb-link" / place.filename()).string()),
                                    Connector::Password::fromTyped(sheet.password), {},
                                    folder / "home-b");
              }),
              Code::alreadyConnected);
    EXPECT_EQ(second.credentials->count(), credentialsBefore);
    EXPECT_EQ(passwordOf(usb), sheet.password);
    EXPECT_EQ(passwordOf(other), otherSheet.password);
    // The first destination still opens with its saved password after the refusal.
    EXPECT_NO_THROW(second.backUp(usb, source, "new-laptop"));

    // Removing one leaves the other, its password and its backups.
    second.store->forget(usb.id);
    EXPECT_EQ(second.store->repositories(), std::vector{other});
    EXPECT_EQ(passwordOf(other), otherSheet.password);
    EXPECT_NO_THROW(second.backUp(other, source, "new-laptop"));
}

TEST_F(ExistingRepositoryConnectorResticTest, AWrongSavedPasswordIsMendedAndTheNextBackupRuns) {
    // Overwrites the saved password with a wrong one, so the next backup fails with WrongPassword.
    first.credentials->setSecret("not-it", SecretKind::repositoryPassword, made.id);
    test::expectError<StowlarkError::WrongPassword>([&] { first.backUp(made, source, "laptop"); });

    const auto connector = first.connector();
    // A second wrong password is refused, and the wrong saved one is kept rather than replaced.
    EXPECT_EQ(refusal([&] {
                  connector.replacePassword(made, Connector::Password::fromTyped("still-not"));
              }),
              Code::wrongPassword);
    EXPECT_EQ(first.credentials->secret(SecretKind::repositoryPassword, made.id), "not-it");

    connector.replacePassword(made, Connector::Password::fromTyped(sheet.password));
    EXPECT_EQ(first.credentials->secret(SecretKind::repositoryPassword, made.id), sheet.password);
    EXPECT_NO_THROW(first.backUp(made, source, "laptop"));
    // Two snapshots: the fixture's and the one that now succeeds.
    EXPECT_EQ(first.driver->listSnapshots(first.reference(made)).size(), 2u);
}

// The password sheet of a destination with no saved password, on each kind of place this
// computer holds: a folder, a removable disk named by its volume, and a folder on such a disk.
// A wrong password says so and saves nothing; the sheet's password then opens the same place.
TEST_F(ExistingRepositoryConnectorResticTest, AWrongPasswordSaysSoOnEveryLocalKindOfPlace) {
    const auto root = folder / "computer";
    // The predicate counts only this folder as a mounted volume, so the externalDisk case resolves
    // its volume name to this folder.
    const auto volume = root / "run/media/ann/KSPARE";
    std::filesystem::create_directories(volume);
    // A copy of the repository, so the disk cases open the same repository with the same password.
    std::filesystem::copy(place, volume / "Backups", std::filesystem::copy_options::recursive);
    const RemovableDisks disks(
        "ann", [volume](const std::filesystem::path& folder) { return folder == volume; }, root);
    const Connector connector(second.driver, second.credentials, second.store, disks);
    const struct Case {
        const char* label;
        RepositoryBackend backend;
    } cases[] = {
        {"a folder", RepositoryBackend::localFolder(place.string())},
        {"a removable disk", RepositoryBackend::externalDisk("KSPARE", "Backups", std::nullopt)},
        {"a folder on a removable disk",
         RepositoryBackend::localFolder((volume / "Backups").string())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Repository destination;
        destination.name = "Backups";
        destination.backend = c.backend;
        try {
            // A wrong password is refused both by replacePassword and by connect, with the same
            // code on every kind of place.
            connector.replacePassword(destination, Connector::Password::fromTyped("wrong"));
            ADD_FAILURE() << "the wrong password was taken";
        } catch (const Connector::ConnectError& error) {
            EXPECT_EQ(error.code(), Code::wrongPassword) << error.sentence();
            EXPECT_EQ(error.sentence(),
                      "This password does not open this backup. Type it exactly as the recovery "
                      "sheet shows it — capital letters and hyphens count.");
        }
        EXPECT_EQ(refusal([&] {
                      connector.connect("Found", c.backend, Connector::Password::fromTyped("wrong"),
                                        {}, folder / "home-b");
                  }),
                  Code::wrongPassword);
        EXPECT_TRUE(second.store->repositories().empty());
        EXPECT_EQ(second.credentials->count(), 0u);

        // The sheet's password is accepted and saved under the destination's id.
        connector.replacePassword(destination, Connector::Password::fromTyped(sheet.password));
        EXPECT_EQ(second.credentials->secret(SecretKind::repositoryPassword, destination.id),
                  sheet.password);
        // Clears the saved secrets so the next case starts with none, as its count check requires.
        second.credentials->deleteAllSecrets(destination.id);
    }
}

TEST_F(ExistingRepositoryConnectorResticTest, NoHalfAddedDestinationWhenKeepingItFails) {
    const auto backend = RepositoryBackend::localFolder(place.string());
    const auto password = Connector::Password::fromTyped(sheet.password);

    // The keyring refuses: nothing reaches the configuration.
    second.credentials->failure =
        std::make_exception_ptr(std::runtime_error("the keyring is locked"));
    EXPECT_EQ(refusal([&] { second.connector().connect("Found", backend, password, {}, {}); }),
              Code::failed);
    EXPECT_TRUE(second.store->repositories().empty());
    // Reset so that later uses of these credentials work.
    second.credentials->failure = nullptr;

    // The configuration cannot be written: the stored password is taken back.
    const auto support = folder / "support-c";
    Computer third(support);
    std::filesystem::remove_all(support / "config");
    // A file where the configuration folder should be makes the store's write fail.
    test::writeFile(support / "config", "a file where the configuration's folder was");
    EXPECT_EQ(refusal([&] { third.connector().connect("Found", backend, password, {}, {}); }),
              Code::failed);
    EXPECT_TRUE(third.store->repositories().empty());
    // The password saved before the failed write has been removed again.
    EXPECT_EQ(third.credentials->count(), 0u);
}

TEST_F(ExistingRepositoryConnectorResticTest, ADamagedOrMissingBackupIsNamedAsSuch) {
    const auto password = Connector::Password::fromTyped(sheet.password);
    // Connects a folder on the second computer with the sheet's correct password.
    const auto connect = [&](const std::filesystem::path& at) {
        second.connector().connect("Found", RepositoryBackend::localFolder(at.string()), password,
                                   {}, {});
    };
    // The folder was emptied, or its disk gave way, while the password was being typed.
    std::filesystem::create_directories(folder / "disk/emptied");
    // An empty folder reached by connect is refused as noRepository, not as wrongPassword.
    EXPECT_EQ(refusal([&] { connect(folder / "disk/emptied"); }), Code::noRepository);
    // A folder of someone's settings: restic refuses every password for a file named config.
    test::writeFile(folder / "disk/settings/config", "colour = blue\n");
    // recognise does not take a lone config file for a repository, and connect also refuses it as
    // noRepository rather than wrongPassword.
    EXPECT_FALSE(second.connector()
                     .recognise(RepositoryBackend::localFolder((folder / "disk/settings").string()))
                     .holdsRepository);
    EXPECT_EQ(refusal([&] { connect(folder / "disk/settings"); }), Code::noRepository);

    auto config = test::readFile(place / "config");
    // An XOR with a nonzero constant changes the middle byte of the repository's config file.
    config[config.size() / 2] = static_cast<char>(config[config.size() / 2] ^ 0x5a);
    test::writeFile(place / "config", config);
    // Judged by its entries, the folder still looks like a repository; only opening it with restic
    // shows the damage, reported as damaged.
    EXPECT_TRUE(second.connector()
                    .recognise(RepositoryBackend::localFolder(place.string()))
                    .holdsRepository);
    EXPECT_EQ(refusal([&] { connect(place); }), Code::damaged);
    EXPECT_TRUE(second.store->repositories().empty());
    EXPECT_EQ(second.credentials->count(), 0u);
}

// The folder step judges a folder by its entries before Continue, and Continue asks restic:
// for every folder they say the same, so that the folder step never offers a connection that
// Continue then does not make, nor lets a backup be made where restic refuses to make one.
TEST_F(ExistingRepositoryConnectorResticTest, TheFolderStepSaysWhatContinueThenFinds) {
    using DestinationSafety::Purpose;
    using DestinationSafety::Verdict;
    // Four prepared folders plus the fixture's repository: empty, other files, a file named
    // config, and a folder named config.
    std::filesystem::create_directories(folder / "disk/empty");
    test::writeFile(folder / "disk/photos/IMG_0001.jpg", "not a backup");
    test::writeFile(folder / "disk/settings/config", "colour = blue\n");
    std::filesystem::create_directories(folder / "disk/project/config");
    struct Case {
        const char* label;
        std::filesystem::path at;
        bool holdsRepository;
        Verdict adding;
        Verdict settingUp;
    };
    // adding uses check's default purpose and settingUp uses newBackupOnly, so only the backup row
    // differs between them. folderNotEmpty counts one entry, and holdsForeignConfig is true when
    // config is a folder.
    const Case cases[] = {
        {"an empty folder", folder / "disk/empty", false, Verdict::safe(), Verdict::safe()},
        {"other files", folder / "disk/photos", false, Verdict::folderNotEmpty(1),
         Verdict::folderNotEmpty(1)},
        {"a restic backup", place, true, Verdict::holdsBackup(Purpose::newOrExistingBackup),
         Verdict::holdsBackup(Purpose::newBackupOnly)},
        {"a stray file named config", folder / "disk/settings", false,
         Verdict::holdsForeignConfig(false), Verdict::holdsForeignConfig(false)},
        {"a folder named config", folder / "disk/project", false, Verdict::holdsForeignConfig(true),
         Verdict::holdsForeignConfig(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto recognition =
            second.connector().recognise(RepositoryBackend::localFolder(c.at.string()));
        EXPECT_EQ(recognition.holdsRepository, c.holdsRepository);
        EXPECT_FALSE(recognition.failure.has_value());
        // No folders are being backed up, and the home folder lies outside the disk, so only the
        // folder's own entries decide the verdict.
        const auto adding = DestinationSafety::check(c.at.string(), {}, folder / "home-b");
        EXPECT_EQ(adding, c.adding);
        // Only a backup the sheet offers to connect is usable in the sheet as it is.
        EXPECT_EQ(!adding.isRefusal() && adding.is<Verdict::HoldsBackup>(), c.holdsRepository);
        EXPECT_EQ(
            DestinationSafety::check(c.at.string(), {}, folder / "home-b", Purpose::newBackupOnly),
            c.settingUp);
    }
}

} // namespace
} // namespace stowlark
