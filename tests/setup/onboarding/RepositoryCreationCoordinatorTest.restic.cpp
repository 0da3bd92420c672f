/*
 * Runs the coordinator against the real restic executable. confirmed builds a coordinator,
 * prepares a local-folder destination, marks the sheet saved and confirms it, and keeps the sheet
 * in the fixture so that tests can compare against its password and location. The tests cover two
 * finishes racing each other, an init that fails, a save that fails after init, source sets
 * written together with the destination, and folders that are refused before restic runs. Every
 * test checks afterwards what the credential store, the repository store and the disk hold.
 */
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>

namespace stowlark {
namespace {

using Coordinator = RepositoryCreationCoordinator;

class RepositoryCreationCoordinatorResticTest : public ::testing::Test {
protected:
    // Each call makes a new coordinator that shares the fixture's driver and credential store. The
    // store is passed in, so a test can supply one that cannot save. Each call overwrites sheet.
    std::shared_ptr<Coordinator> confirmed(const std::filesystem::path& place,
                                           std::shared_ptr<RepositoryStore> into) {
        auto coordinator = std::make_shared<Coordinator>(driver, credentials, std::move(into));
        sheet = coordinator->prepare("Backup Disk", RepositoryBackend::localFolder(place.string()));
        coordinator->markRecoverySheetSaved();
        EXPECT_TRUE(coordinator->confirm("I have saved the password"));
        return coordinator;
    }

    test::TemporaryFolder folder;
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RepositoryStore> store =
        std::make_shared<RepositoryStore>(folder / "repositories.json");
    // The sheet from the latest call to confirmed.
    RecoverySheet sheet;
};

TEST_F(RepositoryCreationCoordinatorResticTest, TwoFinishesAtOnceCreateExactlyOneDestination) {
    const auto coordinator = confirmed(folder / "repo", store);
    // With a real restic present, the sheet carries the version the driver reports, not the
    // fallback wording used when restic is missing.
    EXPECT_EQ(sheet.resticVersion, driver->version());
    // Returns the created repository, or nothing when finish is refused with alreadyFinished; any
    // other error is rethrown by get below.
    auto attempt = [&] {
        try {
            return std::optional(coordinator->finish());
        } catch (const Coordinator::CreationError& error) {
            EXPECT_EQ(error.code(), Coordinator::CreationError::Code::alreadyFinished);
            return std::optional<Repository>();
        }
    };
    // std::launch::async runs each attempt on its own thread, so the two finishes can overlap.
    auto first = std::async(std::launch::async, attempt);
    auto second = std::async(std::launch::async, attempt);
    const auto results = std::vector{first.get(), second.get()};
    const auto created = results[0] ? *results[0] : *results[1];
    // Exactly one of the two attempts succeeded.
    EXPECT_NE(results[0].has_value(), results[1].has_value());

    EXPECT_EQ(coordinator->step(), Coordinator::Step::finished(created.id));
    EXPECT_EQ(store->repositories(), std::vector{created});
    EXPECT_EQ(created.name, "Backup Disk");
    // These are the settings a new destination is given.
    EXPECT_EQ(created.structureCheckIntervalDays, 7);
    EXPECT_EQ(created.readDataCheckIntervalDays, 30);
    EXPECT_EQ(created.readDataPercentage, 5.0);
    EXPECT_EQ(created.restoreDrillIntervalDays, 30);
    EXPECT_EQ(created.drillFileCount, 12);
    EXPECT_FALSE(created.isPaused);
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, created.id), sheet.password);
    // Opening the repository with the sheet's location and password shows that restic created it
    // with that password; its ID must match the one that was saved.
    const auto config = driver->repositoryConfig({sheet.resticLocation, sheet.password, {}}, 60);
    EXPECT_EQ(created.resticRepositoryID, config.id);
}

TEST_F(RepositoryCreationCoordinatorResticTest, AFailingInitLeavesNoSecretAndNoDestination) {
    // A regular file at the chosen location makes restic init fail.
    test::writeFile(folder / "file", "x");
    const auto coordinator = confirmed(folder / "file", store);
    const auto id = *coordinator->preparedRepositoryID();
    EXPECT_THROW(coordinator->finish(), StowlarkError);
    EXPECT_TRUE(coordinator->step().is<Coordinator::Step::Failed>());
    // The password stored for the prepared ID is gone again.
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, id), std::nullopt);
    EXPECT_TRUE(store->repositories().empty());
}

TEST_F(RepositoryCreationCoordinatorResticTest, ASaveFailingAfterInitKeepsThePassword) {
    // This store's file lies under folder/config, which the next line makes an ordinary file.
    const auto unsavable = std::make_shared<RepositoryStore>(folder / "config/repos.json");
    // A file where the configuration's folder belongs: no user, root included, can save.
    test::writeFile(folder / "config", "x");
    const auto coordinator = confirmed(folder / "repo", unsavable);
    const auto id = *coordinator->preparedRepositoryID();
    try {
        coordinator->finish();
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        const auto* failed = error.getIf<StowlarkError::ResticFailed>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->exitCode, -1);
        // rfind with position 0 equals 0 only when the message starts with this text.
        EXPECT_EQ(failed->message.rfind("The repository was created at " + sheet.resticLocation +
                                            ", but the configuration could not be saved: ",
                                        0),
                  0u)
            << failed->message;
        EXPECT_EQ(coordinator->step(), Coordinator::Step::failed(error));
    }
    // Unlike a failed init, here the repository exists and still opens with the password (checked
    // below), so the password is kept.
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, id), sheet.password);
    EXPECT_TRUE(unsavable->repositories().empty());
    EXPECT_NO_THROW(driver->repositoryConfig({sheet.resticLocation, sheet.password, {}}, 60));
}

// The source sets that back up into the new destination are saved in the write that saves
// it: a refused write saves neither, so no end between two saves can leave the destination
// without them.
TEST_F(RepositoryCreationCoordinatorResticTest, TheDestinationAndItsSourceSetsAreSavedInOneWrite) {
    // Saved beforehand so that the clashing case can reuse its ID.
    SourceSet existing;
    existing.id = SourceSetID::random();
    existing.name = "Existing";
    store->mutate([&](RepositoryConfiguration& configuration) {
        configuration.sourceSets.push_back(existing);
    });
    const struct {
        const char* label;
        bool clashes;
    } cases[] = {{"refused", true}, {"saved", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case uses its own folder, named after its label.
        const auto coordinator = confirmed(folder / c.label, store);
        std::optional<SourceSet> made;
        // Called with the created repository; it returns one source set that points at it and
        // records that set in made.
        const auto sourceSetsFor = [&](const Repository& created) {
            made = existing;
            made->id = c.clashes ? existing.id : SourceSetID::random();
            made->name = "Everything";
            made->destinationIDs = {created.id};
            return std::vector{*made};
        };
        if (c.clashes) {
            // With the clash, finish throws, and neither the destination nor the new source set is
            // saved.
            EXPECT_THROW(coordinator->finish(sourceSetsFor), StowlarkError);
            EXPECT_TRUE(store->repositories().empty());
            EXPECT_EQ(store->sourceSets(), std::vector{existing});
            continue;
        }
        const auto created = coordinator->finish(sourceSetsFor);
        EXPECT_EQ(store->repositories(), std::vector{created});
        // Reading the file again shows that the write reached the disk.
        const RepositoryStore reloaded(folder / "repositories.json");
        ASSERT_EQ(reloaded.repositories().size(), 1u);
        EXPECT_EQ(reloaded.repositories()[0].id, created.id);
        ASSERT_TRUE(made);
        // The new source set follows the existing one.
        EXPECT_EQ(reloaded.sourceSets(), (std::vector{existing, *made}));
    }
}

// restic refuses to create a backup wherever anything named "config" is, in words ("config
// file already exists") that no retry mends: the folder is read again before anything is
// stored, and the refusal says why and what to choose.
TEST_F(RepositoryCreationCoordinatorResticTest, AFolderHoldingAConfigIsRefusedBeforeRestic) {
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path&)> fill;
        std::string sentence;
    };
    const Case cases[] = {
        {"a stray file named config",
         [](const std::filesystem::path& at) { test::writeFile(at / "config", "colour = blue"); },
         "This folder holds a file named “config” that is not a backup, so restic cannot create "
         "a backup here. Choose an empty folder or a new folder."},
        {"a folder named config",
         [](const std::filesystem::path& at) {
             std::filesystem::create_directories(at / "config");
         },
         "This folder holds a folder named “config” that is not a backup, so restic cannot "
         "create a backup here. Choose an empty folder or a new folder."},
        {"a backup made since the folder was chosen",
         [this](const std::filesystem::path& at) {
             // A real backup under a different password, made after the folder was chosen.
             driver->initializeRepository({at.string(), "another password", {}});
         },
         "This folder already holds a backup, so a new one cannot be made in it. Choose an empty "
         "folder or a new folder."},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh folder: place1, place2 and place3.
        const auto at = folder / ("place" + std::to_string(++number));
        // Chosen while it was empty; it changed while the recovery sheet was being saved.
        std::filesystem::create_directories(at);
        const auto coordinator = confirmed(at, store);
        const auto id = *coordinator->preparedRepositoryID();
        // Filled only after prepare and confirm, as if the folder changed between choosing it and
        // finishing.
        c.fill(at);
        // Taken so the refusal can be shown to leave the folder as it found it.
        const auto before = test::filesUnder(at);
        try {
            coordinator->finish();
            ADD_FAILURE() << "no error";
        } catch (const Coordinator::CreationError& error) {
            EXPECT_EQ(error.code(), Coordinator::CreationError::Code::folderTaken);
            EXPECT_EQ(error.sentence(), c.sentence);
            // what() gives the same sentence as sentence().
            EXPECT_EQ(std::string(error.what()), c.sentence);
        }
        // The refusal comes before any password is stored.
        EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, id), std::nullopt);
        EXPECT_TRUE(store->repositories().empty());
        EXPECT_EQ(test::filesUnder(at), before);
    }
}

} // namespace
} // namespace stowlark
