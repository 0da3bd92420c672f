/*
 * Tests the parts of ExistingRepositoryConnector that need no restic run: how a typed password is
 * trimmed, which sentence names a place without a backup, and the refusals that connect and
 * replacePassword make before reaching restic. The fixture's connector drives a restic path that
 * does not exist and a RemovableDisks that finds no volume mounted, so any case reaching restic or
 * a disk would fail another way. Each refusal is caught as a ConnectError and its code and
 * sentence compared. The tests also check that the store and credential store are left as they
 * were.
 */
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/RemovableDisks.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Connector = ExistingRepositoryConnector;
using Code = Connector::ConnectError::Code;

// Exactly one trailing line break is removed, whether "\n", "\r\n" or "\r": "\n\n" keeps one "\n",
// and a lone "\n" becomes empty. strippedLineBreak tells whether anything was removed, so "" gives
// false but "\n" gives true.
TEST(ExistingRepositoryConnectorPasswordTest, RemovesOneLineBreakAtTheEndAndNothingElse) {
    const struct {
        const char* label;
        std::string typed;
        std::string kept;
        bool stripped;
    } cases[] = {
        {"as generated", "ACDE-FGHJ-KMNP-QRTU-VWXY-3469", "ACDE-FGHJ-KMNP-QRTU-VWXY-3469", false},
        {"copied with its line", "ACDE-FGHJ\n", "ACDE-FGHJ", true},
        {"copied on another system", "ACDE-FGHJ\r\n", "ACDE-FGHJ", true},
        {"an old Mac's line end", "ACDE-FGHJ\r", "ACDE-FGHJ", true},
        {"two line breaks: one stays", "ACDE-FGHJ\n\n", "ACDE-FGHJ\n", true},
        {"spaces are the password's own", "  two words  ", "  two words  ", false},
        {"letters beyond ASCII", "Grüße aus Köln — 北京", "Grüße aus Köln — 北京", false},
        {"a line break alone", "\n", "", true},
        {"nothing", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto password = Connector::Password::fromTyped(c.typed);
        EXPECT_EQ(password.text, c.kept);
        EXPECT_EQ(password.strippedLineBreak, c.stripped);
    }
}

// A place without a backup is named as what it is: a folder here or on an SFTP server, a
// bucket, or a folder in one.
TEST(ExistingRepositoryConnectorSentenceTest, APlaceWithoutABackupIsNamedAsItsKind) {
    // Builds an S3-compatible backend that varies only in its prefix; no prefix and an empty
    // prefix both name the whole bucket.
    const auto bucket = [](std::optional<std::string> prefix) {
        S3Settings settings;
        settings.endpoint = "s3.example.com";
        settings.bucket = "photos";
        settings.prefix = std::move(prefix);
        return RepositoryBackend::s3Compatible(settings);
    };
    const struct {
        const char* label;
        RepositoryBackend backend;
        const char* sentence;
    } cases[] = {
        {"a folder", RepositoryBackend::localFolder("/media/ann/Travel/Backup"),
         "There is no backup in this folder."},
        {"a folder on an external disk",
         RepositoryBackend::externalDisk("Travel", "Backup", std::nullopt),
         "There is no backup in this folder."},
        {"an SFTP server", RepositoryBackend::sftp("ann", "nas.local", std::nullopt, "/backup"),
         "There is no backup in this folder on the SFTP server."},
        {"a whole bucket", bucket(std::nullopt), "There is no backup in this bucket."},
        {"an empty prefix", bucket(""), "There is no backup in this bucket."},
        {"a folder in a bucket", bucket("laptop"),
         "There is no backup in this folder of the bucket."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Connector::noBackupSentence(c.backend), c.sentence);
    }
}

/// The driver's restic does not exist: every case here must be decided before restic runs,
/// which a run would otherwise turn into a missing-restic failure.
class ExistingRepositoryConnectorTest : public ::testing::Test {
protected:
    // Builds a fresh connector over the given store that shares the fixture's credentials. The
    // path predicate answers false for every folder, so no external disk is ever found mounted.
    Connector connector(std::shared_ptr<RepositoryStore> into) const {
        return Connector(
            std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache"), credentials,
            std::move(into),
            RemovableDisks(
                "ann", [](const std::filesystem::path&) { return false; }, folder.path()));
    }

    // Returns the code of the ConnectError the attempt throws, copying its sentence when asked. An
    // attempt that returns normally records a failure and yields Code::failed, which no case here
    // expects.
    Code refusal(const std::function<void()>& attempt, std::string* sentence = nullptr) const {
        try {
            attempt();
        } catch (const Connector::ConnectError& error) {
            if (sentence) {
                *sentence = error.sentence();
            }
            return error.code();
        }
        ADD_FAILURE() << "not refused";
        return Code::failed;
    }

    // Each test gets a fresh temporary folder holding home, the store's file and the driver's
    // paths.
    test::TemporaryFolder folder;
    std::filesystem::path home = folder / "home";
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RepositoryStore> store =
        std::make_shared<RepositoryStore>(folder / "repositories.json");
};

TEST_F(ExistingRepositoryConnectorTest, RefusesWithoutRunningResticOrKeepingAnything) {
    // The configured folder exists, so the trailing-slash case is matched as the same place rather
    // than refused as missing.
    std::filesystem::create_directories(folder / "disk/backup");
    std::filesystem::create_directories(home / "Backups");
    Repository configured;
    configured.name = "Old disk";
    configured.backend = RepositoryBackend::localFolder((folder / "disk/backup").string());
    store->add(configured);
    credentials->setSecret("kept", SecretKind::repositoryPassword, configured.id);
    // A well-formed password, so every case but the last is refused for its place.
    const auto right = Connector::Password::fromTyped("ACDE-FGHJ-KMNP-QRTU-VWXY-3469");

    // The last case's folder was never created, yet it is refused for its empty password, so that
    // check comes before the place's existence.
    const struct {
        const char* label;
        std::string path;
        Connector::Password password;
        Code code;
        std::string sentence;
    } cases[] = {
        {"the same folder, typed with a slash", (folder / "disk/backup/").string(), right,
         Code::alreadyConnected, "This backup is already connected as “Old disk”."},
        {"inside the folders being backed up", (home / "Backups").string(), right,
         Code::unsafePlace,
         "This folder is inside your home folder, which Stowlark is backing up. The backup "
         "would end up inside the thing it is protecting, and would keep backing up its own "
         "copies. Choose a folder somewhere else — ideally on a different disk."},
        {"a disk that is not there", (folder / "media/Gone/backup").string(), right,
         Code::placeGone,
         "This folder is not there. If it is on a disk, connect the disk and try again."},
        {"no password typed", (folder / "disk/other").string(),
         Connector::Password::fromTyped("\n"), Code::emptyPassword,
         "Type the password from the recovery sheet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string sentence;
        EXPECT_EQ(refusal(
                      [&] {
                          // Every attempt passes home as the one folder being backed up.
                          connector(store).connect("Found", RepositoryBackend::localFolder(c.path),
                                                   c.password, {home.string()}, home);
                      },
                      &sentence),
                  c.code);
        EXPECT_EQ(sentence, c.sentence);
        EXPECT_EQ(store->repositories(), std::vector{configured});
        // The configured repository's password is still the only secret.
        EXPECT_EQ(credentials->count(), 1u);
    }
    // No case may leave the driver's cache folder behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "cache"));
}

// The disk's volume is never reported mounted, so a non-empty password is refused for the place;
// the saved password stays "old" either way.
TEST_F(ExistingRepositoryConnectorTest, ReplacingKeepsTheSavedPasswordUntilANewOneOpens) {
    Repository configured;
    configured.name = "Old disk";
    configured.backend = RepositoryBackend::externalDisk("Gone", "backup", "UUID");
    store->add(configured);
    credentials->setSecret("old", SecretKind::repositoryPassword, configured.id);
    const struct {
        const char* label;
        std::string typed;
        Code code;
    } cases[] = {
        {"nothing typed", "", Code::emptyPassword},
        {"the disk is unplugged", "new", Code::placeGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(refusal([&] {
                      connector(store).replacePassword(configured,
                                                       Connector::Password::fromTyped(c.typed));
                  }),
                  c.code);
        EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, configured.id), "old");
    }
}

TEST_F(ExistingRepositoryConnectorTest, AnUnreachablePlaceIsNotTakenForABackup) {
    const auto recognition = connector(store).recognise(
        RepositoryBackend::localFolder((folder / "media/Gone/backup").string()));
    EXPECT_FALSE(recognition.holdsRepository);
    // An unreachable place yields a RepositoryNotFound failure, unlike an existing empty folder,
    // which holds no repository but reports no failure.
    ASSERT_TRUE(recognition.failure);
    EXPECT_TRUE(recognition.failure->is<StowlarkError::RepositoryNotFound>());
}

} // namespace
} // namespace stowlark
