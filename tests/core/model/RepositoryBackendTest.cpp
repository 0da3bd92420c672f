/*
 * Tests how each backend kind turns into a restic location, an ssh known-hosts name, human and
 * redacted kind names, a detected sync service and JSON. The kinds are local folder, external
 * disk, SFTP server and S3-compatible storage. RemovableDisks is built from the user name and a
 * predicate that says whether a volume path is mounted. Some tests also pass a root folder under
 * which the disk layouts are looked for. Disk locations and removability depend on which candidate
 * mount point the predicate accepts.
 */
#include "core/model/RepositoryBackend.hpp"

#include "core/system/RemovableDisks.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace stowlark {
namespace {

// Shared object-storage settings. The prefix has a slash at both ends, which resticLocation trims,
// and no region is set.
const S3Settings photos{S3Provider::backblazeB2,
                        "s3.eu-central-003.backblazeb2.com",
                        "photos",
                        "/mac/home/",
                        std::nullopt,
                        true};

TEST(RepositoryBackendTest, ResticLocationOfEachKind) {
    struct Case {
        const char* label;
        RepositoryBackend backend;
        const char* expected;
    } cases[] = {
        {"local folder unchanged", RepositoryBackend::localFolder("/home/ann/Back ups/ä"),
         "/home/ann/Back ups/ä"},
        {"disk, leading slash", RepositoryBackend::externalDisk("Backup", "/restic", std::nullopt),
         "/media/ann/Backup/restic"},
        {"disk, no leading slash", RepositoryBackend::externalDisk("Backup", "restic", "UUID-1"),
         "/media/ann/Backup/restic"},
        {"disk, one of two slashes dropped",
         RepositoryBackend::externalDisk("Backup", "//restic", std::nullopt),
         "/media/ann/Backup//restic"},
        {"disk, empty relative path", RepositoryBackend::externalDisk("Backup", "", std::nullopt),
         "/media/ann/Backup/"},
        {"sftp without port, relative",
         RepositoryBackend::sftp("ann", "nas.local", std::nullopt, "backups/restic"),
         "sftp:ann@nas.local:backups/restic"},
        {"sftp without port, absolute",
         RepositoryBackend::sftp("ann", "nas.local", std::nullopt, "/srv/restic"),
         "sftp:ann@nas.local:/srv/restic"},
        {"sftp with port, absolute",
         RepositoryBackend::sftp("ann", "nas.local", 2222, "/srv/restic"),
         "sftp://ann@nas.local:2222//srv/restic"},
        {"sftp with port, relative",
         RepositoryBackend::sftp("ann", "nas.local", 2222, "srv/restic"),
         "sftp://ann@nas.local:2222//srv/restic"},
        // restic's short form would end the host at the first colon inside the brackets.
        {"sftp IPv6 without port, absolute",
         RepositoryBackend::sftp("ann", "[::1]", std::nullopt, "/srv/restic"),
         "sftp://ann@[::1]//srv/restic"},
        {"sftp IPv6 without port, relative",
         RepositoryBackend::sftp("ann", "[2001:db8::7]", std::nullopt, "backups/restic"),
         "sftp://ann@[2001:db8::7]/backups/restic"},
        {"sftp IPv6 with port", RepositoryBackend::sftp("ann", "[::1]", 2222, "/srv/restic"),
         "sftp://ann@[::1]:2222//srv/restic"},
        {"object storage", RepositoryBackend::s3Compatible(photos),
         "s3:https://s3.eu-central-003.backblazeb2.com/photos/mac/home"},
    };
    // Ann's disk named Backup is not mounted: it is looked for in her own media folder.
    const RemovableDisks disks("ann", [](const std::filesystem::path&) { return false; });
    // For a disk, one leading slash of the relative path is dropped before it is joined to the
    // mount point. So "/restic" and "restic" agree, "//restic" keeps one slash, and "" leaves only
    // the separator. SFTP uses the short user@host:path form only when there is no port and the
    // host has no brackets. With a port, the path is made absolute after a separating slash,
    // giving //srv/restic. A bracketed host without a port appends the path after one slash, as it
    // stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.backend.resticLocation(disks), c.expected);
    }
}

// ssh files the key of a server on port 22 under its bare name and of any other port under
// "[host]:port"; ssh-keygen -R finds a key only under that exact name.
TEST(RepositoryBackendTest, KnownHostNameIsTheEntrySshFilesTheHostKeyUnder) {
    struct Case {
        const char* label;
        std::string host;
        std::optional<std::int64_t> port;
        const char* expected;
    } cases[] = {
        {"no port", "nas.example.org", std::nullopt, "nas.example.org"},
        {"port 22 named", "127.0.0.1", 22, "127.0.0.1"},
        {"another port", "127.0.0.1", 2299, "[127.0.0.1]:2299"},
        {"IPv6 without a port loses its brackets", "[::1]", std::nullopt, "::1"},
        {"IPv6 on port 22", "[fe80::1]", 22, "fe80::1"},
        {"IPv6 on another port", "[::1]", 2299, "[::1]:2299"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto backend = RepositoryBackend::sftp("ann", c.host, c.port, "/srv/backup");
        // The sftp factory makes the payload pointer non-null here. Port 22 counts as no port, and
        // the bare name drops the IPv6 brackets. The [host]:port form keeps the brackets and never
        // doubles them.
        EXPECT_EQ(backend.get_if<RepositoryBackend::Sftp>()->knownHostName(), c.expected);
    }
}

TEST(RepositoryBackendTest, AnExternalDiskIsLookedForWhereItsDiskIsMountedNow) {
    // The temporary folder is the root under which the disk layouts are searched, so mount checks
    // see paths inside it.
    const test::TemporaryFolder root;
    const struct Case {
        const char* label;
        std::set<std::string> mounted;
        std::string expected; // below the tree
    } cases[] = {
        {"mounted in the user's /media folder", {"media/ann/Backup"}, "media/ann/Backup/restic"},
        {"mounted under /run/media", {"run/media/ann/Backup"}, "run/media/ann/Backup/restic"},
        {"mounted on /media itself", {"media/Backup"}, "media/Backup/restic"},
        {"not mounted", {}, "media/ann/Backup/restic"},
    };
    // The disk's location follows whichever candidate mount point the predicate accepts. The local
    // folder alongside it should never consult the disks.
    const auto disk = RepositoryBackend::externalDisk("Backup", "/restic", std::nullopt);
    const auto folder = RepositoryBackend::localFolder("/srv/restic");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RemovableDisks disks(
            "ann",
            [&](const std::filesystem::path& volume) {
                // The predicate receives absolute candidate paths. Making them relative to the
                // root lets the cases name them as paths below the tree.
                return c.mounted.contains(volume.lexically_relative(root.path()).string());
            },
            root.path());
        // An unmounted disk falls back to the user's media folder, and the folder backend ignores
        // the disks entirely.
        EXPECT_EQ(disk.resticLocation(disks), (root / c.expected).string());
        EXPECT_EQ(folder.resticLocation(disks), "/srv/restic");
    }
}

// A folder lies on a removable disk under any of the disks' layouts, mounted or not: it reads
// as an external disk wherever the kind is worded.
TEST(RepositoryBackendTest, AFolderOnARemovableDiskReadsAsAnExternalDisk) {
    const test::TemporaryFolder root;
    // Only media/Shared counts as mounted, yet paths under the user's two media folders still
    // count as removable without any mount.
    const RemovableDisks disks(
        "ann", [&](const std::filesystem::path& volume) { return volume == root / "media/Shared"; },
        root.path());
    const struct Case {
        const char* label;
        std::string path; // below the tree
        bool removable;
    } cases[] = {
        {"the user's /media folder", "media/ann/KSPARE/Backups", true},
        {"the user's /run/media folder", "run/media/ann/KSPARE/Backups", true},
        {"a disk mounted on /media itself", "media/Shared/Backups", true},
        {"a folder in the home folder", "home/ann/Backups", false},
        {"the media folder itself", "media/ann", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto backend = RepositoryBackend::localFolder((root / c.path).string());
        // A path needs a disk folder below a media folder to be removable. So the user's media
        // folder itself is not removable, and a home-folder path matches no layout.
        EXPECT_EQ(backend.isRemovable(disks), c.removable);
        EXPECT_EQ(backend.kindName(disks), c.removable ? "External disk" : "Folder");
    }
    // This computer's own layout judges the same by the path alone.
    const auto onDisk = RepositoryBackend::localFolder("/run/media/ann/KSPARE/Backups");
    // Without a RemovableDisks argument, this computer's layout is used, and the run/media path
    // alone marks the folder as an external disk.
    EXPECT_EQ(onDisk.kindName(), "External disk");
    EXPECT_EQ(onDisk.redactedDescription(), "external disk");
}

TEST(RepositoryBackendTest, KindsAsPeopleAndDiagnosticsReadThem) {
    // A copy of the shared settings with only the provider changed, so any difference in names
    // comes from the provider.
    auto other = photos;
    other.provider = S3Provider::other;
    struct Case {
        RepositoryBackend backend;
        const char* kindName;
        const char* redacted;
        bool removable;
        bool networked;
    } cases[] = {
        {RepositoryBackend::localFolder("/srv"), "Folder", "local folder", false, false},
        {RepositoryBackend::externalDisk("B", "r", std::nullopt), "External disk", "external disk",
         true, false},
        {RepositoryBackend::sftp("u", "h", 22, "p"), "SFTP server", "sftp server", false, true},
        {RepositoryBackend::s3Compatible(photos), "Backblaze B2", "b2 bucket", false, true},
        {RepositoryBackend::s3Compatible(other), "S3-compatible storage", "other bucket", false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kindName);
        // For object storage, the redacted text is the provider's raw value followed by "bucket",
        // as in "b2 bucket" and "other bucket". None of these cases carries a path, host or bucket
        // name into it.
        EXPECT_EQ(c.backend.kindName(), c.kindName);
        EXPECT_EQ(c.backend.redactedDescription(), c.redacted);
        EXPECT_EQ(c.backend.isRemovable(), c.removable);
        EXPECT_EQ(c.backend.isNetworked(), c.networked);
    }
}

TEST(RepositoryBackendTest, SyncServiceIsLookedForOnlyInFolderAndDiskLocations) {
    // The prefix holds a synced-folder name, yet object storage is never checked for one.
    auto dropboxPrefix = photos;
    dropboxPrefix.prefix = "/Dropbox/x";
    struct Case {
        const char* label;
        RepositoryBackend backend;
        std::optional<CloudStorageDetector::Service> expected;
    } cases[] = {
        {"synced folder", RepositoryBackend::localFolder("/home/ann/Dropbox/restic"),
         CloudStorageDetector::Service::dropbox},
        {"ordinary folder", RepositoryBackend::localFolder("/srv/restic"), std::nullopt},
        {"disk named like a service",
         RepositoryBackend::externalDisk("OneDrive", "r", std::nullopt),
         CloudStorageDetector::Service::oneDrive},
        {"sftp is never consulted",
         RepositoryBackend::sftp("ann", "h", std::nullopt, "/home/ann/Dropbox"), std::nullopt},
        {"object storage is never consulted", RepositoryBackend::s3Compatible(dropboxPrefix),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only folder and disk backends are checked. A folder path inside a synced folder is
        // reported, and so is a disk whose volume name is a service's name. An SFTP path with the
        // same folder name is not reported.
        EXPECT_EQ(c.backend.syncService(), c.expected);
    }
}

TEST(RepositoryBackendTest, JsonIsOneCaseMemberAndRoundTrips) {
    struct Case {
        RepositoryBackend backend;
        const char* json;
    } cases[] = {
        {RepositoryBackend::localFolder("/srv/restic"),
         R"({"localFolder":{"path":"/srv/restic"}})"},
        {RepositoryBackend::externalDisk("Backup", "/restic", std::nullopt),
         R"({"externalDisk":{"relativePath":"/restic","volumeName":"Backup"}})"},
        {RepositoryBackend::externalDisk("Backup", "restic", "0F8FAD5B"),
         R"({"externalDisk":{"relativePath":"restic","volumeName":"Backup","volumeUUID":"0F8FAD5B"}})"},
        {RepositoryBackend::sftp("ann", "nas", std::nullopt, "p"),
         R"({"sftp":{"host":"nas","path":"p","user":"ann"}})"},
        {RepositoryBackend::sftp("ann", "nas", 2222, "p"),
         R"({"sftp":{"host":"nas","path":"p","port":2222,"user":"ann"}})"},
        {RepositoryBackend::s3Compatible(S3Settings{S3Provider::amazonS3, "s3.amazonaws.com", "b",
                                                    std::nullopt, "us-east-1", true}),
         R"({"s3Compatible":{"_0":{"bucket":"b","endpoint":"s3.amazonaws.com",)"
         R"("provider":"s3","region":"us-east-1","useTLS":true}}})"},
    };
    // Members appear in alphabetical order. An absent volumeUUID or port is left out, and the S3
    // settings sit under an "_0" member inside the case object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Json(c.backend).dump(), c.json);
        EXPECT_EQ(Json::parse(c.json).get<RepositoryBackend>(), c.backend);
    }
}

TEST(RepositoryBackendTest, DecodingNeedsExactlyOneCaseMemberHoldingAnObject) {
    struct Case {
        const char* label;
        const char* json;
        const char* description; // nullptr: decodes as /srv
    } cases[] = {
        {"another member is ignored", R"({"localFolder":{"path":"/srv"},"note":1})", nullptr},
        {"extra payload member ignored", R"({"localFolder":{"path":"/srv","x":1}})", nullptr},
        {"two cases", R"({"localFolder":{"path":"/srv"},"sftp":{}})",
         "Invalid number of keys found, expected one."},
        {"no case", R"({})", "Invalid number of keys found, expected one."},
        {"payload not an object", R"({"localFolder":"/srv"})", ""},
        {"required value missing", R"({"externalDisk":{"volumeName":"B"}})", ""},
        {"port of the wrong type", R"({"sftp":{"user":"u","host":"h","path":"p","port":"22"}})",
         ""},
        {"port with a fraction", R"({"sftp":{"user":"u","host":"h","path":"p","port":22.5}})", ""},
        {"settings missing", R"({"s3Compatible":{}})", ""},
        {"not an object", R"([])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // In the table, nullptr marks a document that must decode to the /srv folder. An empty
        // text accepts any DecodingError, and any other text requires typeMismatch with exactly
        // that description.
        const auto doc = Json::parse(c.json);
        if (c.description == nullptr) {
            EXPECT_EQ(doc.get<RepositoryBackend>(), RepositoryBackend::localFolder("/srv"));
            continue;
        }
        try {
            doc.get<RepositoryBackend>();
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            // Only the first character is read, to tell an empty description from a real one.
            if (*c.description != '\0') {
                EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
                EXPECT_EQ(error.description(), c.description);
            }
        }
    }
}

} // namespace
} // namespace stowlark
