/*
 * Tests how AppModel's edits to destinations, folder sets and schedules are saved to
 * repositories.json, shown in the model's state and logged. Each test configures destinations and
 * sets through the fixture, makes a model and calls an edit. It then reads the file back through a
 * new RepositoryStore to see what was really saved. An edit returns std::nullopt on success and a
 * sentence when it is refused or its save fails. In the cases here, a refused or failed edit
 * changes neither the file nor the log.
 */
#include "app/model/AppModel.hpp"

#include "app/model/AppSettings.hpp"
#include "core/exclusions/DefaultExcludeCatalog.hpp"
#include "tests/app/model/ModelFixture.hpp"

#include <QSettings>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Optional;
using testing::StartsWith;

class AppModelEditsTest : public ModelFixture {
protected:
    // Two folder destinations under the test folder; each test picks which of them the
    // configuration starts with.
    Repository first = folderDestination("First", folder / "first");
    Repository second = folderDestination("Second", folder / "second");

    /// reloaded is the configuration a new store reads from the file.
    RepositoryConfiguration reloaded() const {
        // A new store reads the file itself, so this shows what reached disk rather than the
        // model's copy in memory.
        return RepositoryStore(support / "repositories.json").configuration();
    }
};

TEST_F(AppModelEditsTest, AddingFoldersWithoutASourceSetCreatesWhatIKeep) {
    configure({first, second}, {});
    const auto model = makeModel();
    // The empty path is dropped, so only the two non-empty paths are added and counted in the log
    // line.
    EXPECT_EQ(model->addSourceFolders({"/home/a", "", "/home/b"}, std::nullopt), std::nullopt);

    const auto sets = reloaded().sourceSets;
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].name, "What I keep");
    EXPECT_THAT(sets[0].paths, ElementsAre("/home/a", "/home/b"));
    EXPECT_EQ(sets[0].excludes, DefaultExcludeCatalog::ruleSet());
    // Neither was chosen to back up into: no set listed them, so both are kept for restoring.
    EXPECT_THAT(sets[0].destinationIDs, IsEmpty());
    // A set made this way gets the default excludes and an hourly schedule, is enabled, and stays
    // on one file system.
    EXPECT_EQ(sets[0].schedule, BackupSchedule::hourly());
    EXPECT_TRUE(sets[0].isEnabled);
    EXPECT_TRUE(sets[0].stayOnOneFileSystem);
    EXPECT_EQ(model->state().sourceSets, sets);
    EXPECT_THAT(logMessages(*model, "sources"), ElementsAre("Added 2 folders to the backup."));
}

// A backup kept for restoring receives this computer's backups only after Back up here:
// neither a first folder set nor connecting lists it. A destination made here, or connected or
// given Back up here to back up into while no set existed, is listed by the first set made.
TEST_F(AppModelEditsTest, OnlyBackUpHereMakesABackupKeptForRestoringReceiveBackups) {
    configure({first}, {});
    const auto model = makeModel();
    const auto third = folderDestination("Third", folder / "third");
    const auto fourth = folderDestination("Fourth", folder / "fourth");
    const auto fifth = folderDestination("Fifth", folder / "fifth");
    // All four are put into the store directly, so the calls below decide only whether each is
    // listed for backups.
    for (const auto& each : {second, third, fourth, fifth}) {
        model->store().add(each);
    }
    EXPECT_EQ(model->addRepository(second), std::nullopt);
    // Third is connected as kept for restoring (false), then Back up here marks it to receive
    // backups. With no set to list it yet, its outcome asks for folders to be chosen.
    EXPECT_EQ(model->connectedExistingRepository(third, false), std::nullopt);
    model->backUpHere(third);
    EXPECT_EQ(model->state().lastOutcome.at(third.id).sentence,
              "No folder is chosen to back up yet. Choose folders under What to back up: they "
              "will be backed up into “Third”.");
    EXPECT_THAT(reloaded().sourceSets, IsEmpty());

    EXPECT_EQ(model->addSourceFolders({"/home/a"}, std::nullopt), std::nullopt);
    ASSERT_EQ(reloaded().sourceSets.size(), 1u);
    // First was only configured, so it is not listed. Second (made here) and third (Back up here)
    // are.
    EXPECT_THAT(reloaded().sourceSets[0].destinationIDs, ElementsAre(second.id, third.id));
    // Once the first set has taken the destinations that waited for it, the settings file holds
    // nothing under awaitingFolders.
    EXPECT_THAT(
        AppSettings::read(*AppSettings::open(options().settingsFile), AppSettings::awaitingFolders),
        IsEmpty());

    EXPECT_EQ(model->connectedExistingRepository(fourth, false), std::nullopt);
    EXPECT_EQ(model->connectedExistingRepository(fifth, true), std::nullopt);
    EXPECT_EQ(model->addSourceFolders({"/home/b"}, std::nullopt), std::nullopt);
    // With a set in place, connecting with true lists fifth at once. Fourth, connected with false,
    // stays kept for restoring, and adding folders later does not list it.
    EXPECT_THAT(reloaded().sourceSets[0].destinationIDs,
                ElementsAre(second.id, third.id, fifth.id));
}

TEST_F(AppModelEditsTest, AddingFoldersKeepsEachPathOnceAndFallsBackToTheFirstSet) {
    auto documents = sourceSet("Documents", {first.id});
    const auto pictures = sourceSet("Pictures", {first.id});
    configure({first}, {documents, pictures});
    const auto model = makeModel();

    // The random set id matches no set, so the folders go to the first set, Documents. Its
    // existing path is kept once and the new one is appended.
    EXPECT_EQ(
        model->addSourceFolders({"/home/someone/Documents", "/home/new"}, SourceSetID::random()),
        std::nullopt);
    EXPECT_THAT(reloaded().sourceSets[0].paths,
                ElementsAre("/home/someone/Documents", "/home/new"));
    EXPECT_EQ(reloaded().sourceSets[1], pictures);
    // The log counts every non-empty path given, the one already listed too.
    EXPECT_THAT(logMessages(*model, "sources"), ElementsAre("Added 2 folders to the backup."));

    // Only empty paths are given, so nothing is added and no second log line appears.
    EXPECT_EQ(model->addSourceFolders({"", ""}, std::nullopt), std::nullopt);
    EXPECT_THAT(logMessages(*model, "sources"), testing::SizeIs(1));
}

// A folder that holds a destination, or lies inside one, is refused with a sentence that names
// the destination, and nothing is saved; a folder beside the destinations is taken.
TEST_F(AppModelEditsTest, AddingAFolderAroundADestinationIsRefusedNamingTheDestination) {
    environment["HOME"] = (folder / "home").string();
    const auto disk = diskDestination("Travel disk", "Travel");
    configure({first, disk}, {sourceSet("Documents", {first.id, disk.id})});
    const auto model = makeModel();
    // The file as it stood before, so each refusal can be shown to save nothing.
    const auto before = reloaded();
    const auto firstLocation = (folder / "first").string();
    const std::string intoItself = "; backing it up would copy the backup into itself.";
    struct Case {
        const char* label;
        std::filesystem::path chosen;
        std::string refusal;
    };
    // "inside the folder you chose" is used when the chosen folder contains the destination or is
    // the destination. "around the folder you chose" is used when the chosen folder lies inside
    // it, as folder/first/data does inside folder/first.
    const Case cases[] = {
        {"around a folder destination", folder.path(),
         "“First” keeps its backup in " + firstLocation + ", inside the folder you chose" +
             intoItself},
        {"the destination itself", folder / "first",
         "“First” keeps its backup in " + firstLocation + ", inside the folder you chose" +
             intoItself},
        {"inside the destination", folder / "first/data",
         "“First” keeps its backup in " + firstLocation + ", around the folder you chose" +
             intoItself},
        {"around a disk's folder", media / "Travel",
         "“Travel disk” keeps its backup in " + (media / "Travel/Backups").string() +
             ", inside the folder you chose" + intoItself},
    };
    for (const auto& [label, chosen, refusal] : cases) {
        SCOPED_TRACE(label);
        // /elsewhere alone would be accepted, but one refused path refuses the whole call.
        EXPECT_EQ(model->addSourceFolders({"/elsewhere", chosen.string()}, std::nullopt), refusal);
        EXPECT_EQ(reloaded(), before);
    }
    // "firstborn" starts with the characters of "first" but is a sibling folder, not inside it, so
    // it is taken.
    EXPECT_EQ(model->addSourceFolders({(folder / "firstborn").string()}, std::nullopt),
              std::nullopt);
}

TEST_F(AppModelEditsTest, AddingADestinationListsItOnceInEverySourceSet) {
    configure({first}, {sourceSet("A", {}), sourceSet("B", {second.id}), sourceSet("C", {})});
    const auto model = makeModel();
    model->store().add(second);

    // Set B already lists second. Adding it leaves one entry there and adds one each to A and C.
    EXPECT_EQ(model->addRepository(second), std::nullopt);
    for (const auto& set : reloaded().sourceSets) {
        EXPECT_EQ(std::ranges::count(set.destinationIDs, second.id), 1) << set.name;
    }
    EXPECT_THAT(model->state().repositories, ElementsAre(first, second));
    EXPECT_THAT(logMessages(*model, "destinations"), ElementsAre("Added a destination."));
}

TEST_F(AppModelEditsTest, RemovingADestinationTakesItOutOfEverySetAndKeepsTheSets) {
    configure({first, second},
              {sourceSet("A", {second.id}), sourceSet("B", {first.id, second.id})});
    // A password saved for second shows that removing the destination leaves its password in the
    // credential store.
    credentials->setSecret("password", SecretKind::repositoryPassword, second.id);
    const auto model = makeModel();

    EXPECT_EQ(model->removeRepository(second), std::nullopt);
    const auto configuration = reloaded();
    EXPECT_THAT(configuration.repositories, ElementsAre(first));
    ASSERT_EQ(configuration.sourceSets.size(), 2u);
    // Set A loses its only destination but is kept with an empty list; B keeps first.
    EXPECT_THAT(configuration.sourceSets[0].destinationIDs, IsEmpty());
    EXPECT_THAT(configuration.sourceSets[1].destinationIDs, ElementsAre(first.id));
    EXPECT_TRUE(credentials->secret(SecretKind::repositoryPassword, second.id));
    EXPECT_THAT(logMessages(*model, "destinations"),
                ElementsAre("Removed a destination from Stowlark. The backup itself was left "
                            "untouched."));
}

TEST_F(AppModelEditsTest, RemovingAFolderAndSettingAScheduleLogOnlyWhatHappened) {
    const auto set = sourceSet("Documents", {first.id});
    configure({first}, {set});
    const auto model = makeModel();

    // Removing an unlisted path and scheduling an unknown set both succeed without change, so
    // neither is logged.
    EXPECT_EQ(model->removeSourceFolder("/not/listed", set.id), std::nullopt);
    EXPECT_EQ(model->setSchedule(BackupSchedule::manual(), SourceSetID::random()), std::nullopt);
    EXPECT_THAT(logMessages(*model, "sources"), IsEmpty());

    EXPECT_EQ(model->removeSourceFolder("/home/someone/Documents", set.id), std::nullopt);
    // daily(9, 5) is logged with two-digit hour and minute, as 09:05.
    EXPECT_EQ(model->setSchedule(BackupSchedule::daily(9, 5), set.id), std::nullopt);
    EXPECT_THAT(reloaded().sourceSets[0].paths, IsEmpty());
    EXPECT_EQ(model->state().sourceSets[0].schedule, BackupSchedule::daily(9, 5));
    EXPECT_THAT(logMessages(*model, "sources"),
                ElementsAre("Stopped backing up a folder. Existing snapshots keep what they "
                            "already hold.",
                            "Schedule changed to Daily at 09:05."));
}

TEST_F(AppModelEditsTest, AFailedSaveIsReportedAndNeitherReloadedNorLogged) {
    const auto set = sourceSet("Documents", {first.id});
    configure({first}, {set});
    const auto model = makeModel();
    // A folder in the configuration file's place makes every save fail, even for root.
    std::filesystem::remove(support / "repositories.json");
    std::filesystem::create_directories(support / "repositories.json/inside");

    // Every edit meets the same unwritable file. Each return is checked, and the model's state
    // keeps its configured repositories and set.
    const auto failures = {
        model->addRepository(second),
        model->removeRepository(first),
        model->addSourceFolders({"/home/new"}, set.id),
        model->removeSourceFolder("/home/someone/Documents", set.id),
        model->setSchedule(BackupSchedule::manual(), set.id),
    };
    for (const auto& failure : failures) {
        EXPECT_THAT(failure, Optional(StartsWith("Could not save the change: ")));
    }
    EXPECT_THAT(model->state().repositories, ElementsAre(first));
    EXPECT_THAT(model->state().sourceSets, ElementsAre(set));
    // Even with no category filter and the debug level, the log holds no entry for these failures.
    EXPECT_THAT(model->history().logEntries(std::nullopt, LogLevel::debug, 10), IsEmpty());
}

} // namespace
} // namespace stowlark::test
