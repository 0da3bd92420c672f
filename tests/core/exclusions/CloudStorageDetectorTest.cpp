/*
 * Tests the cloud-storage detector. `inspect` takes a list of paths and returns a finding, in
 * input order, for each path that lies under a sync service's folder; each finding carries the
 * service, the path unchanged and user-facing text. `isLikelyPlaceholder` looks at one file on
 * disk. The `Service` cases round-trip through their raw values.
 */
#include "core/exclusions/CloudStorageDetector.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace stowlark {
namespace {

using CloudStorageDetector::Service;

// The table pins down the matching rules: markers match in any case, a marker must follow a slash,
// and a path holding two markers reports the service that comes first in `allCases<Service>()`
// (iCloud Drive), not the one met first in the path.
TEST(CloudStorageDetectorTest, FindsTheFirstServiceWhoseMarkerThePathContains) {
    struct Case {
        const char* label;
        const char* path;
        // An empty optional means the path should produce no finding at all.
        std::optional<Service> service;
    } cases[] = {
        {"iCloud in any case", "/home/ann/LIBRARY/Mobile Documents/com~apple~CloudDocs",
         Service::iCloudDrive},
        {"iCloud Drive folder", "/home/ann/iCloud Drive/Notes", Service::iCloudDrive},
        {"Dropbox with a suffix", "/home/ann/Dropbox (Personal)", Service::dropbox},
        {"Dropbox in cloud storage", "/home/ann/Library/CloudStorage/Dropbox", Service::dropbox},
        {"name beginning with dropbox", "/home/ann/dropbox-old/x", Service::dropbox},
        {"Google Drive with account", "/home/ann/Library/CloudStorage/GoogleDrive-ann@example.com",
         Service::googleDrive},
        {"Google Drive folder", "/home/ann/Google Drive", Service::googleDrive},
        {"OneDrive personal", "/home/ann/Library/CloudStorage/OneDrive-Personal",
         Service::oneDrive},
        {"both iCloud and Dropbox", "/home/ann/Dropbox/Library/Mobile Documents",
         Service::iCloudDrive},
        {"ordinary folder", "/home/ann/Documents", std::nullopt},
        {"marker needs its slash", "/home/ann/mydropbox", std::nullopt},
        {"relative path without a slash", "Dropbox", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto findings = CloudStorageDetector::inspect({c.path});
        if (!c.service) {
            EXPECT_TRUE(findings.empty());
            continue;
        }
        // ASSERT stops this case before `findings[0]` could be read from an empty vector.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].service, *c.service);
        EXPECT_EQ(findings[0].path, c.path);
    }
}

TEST(CloudStorageDetectorTest, FindingsKeepThePathOrderAndExplainTheConsequence) {
    // An empty list of paths gives an empty list of findings.
    EXPECT_TRUE(CloudStorageDetector::inspect({}).empty());
    const auto findings = CloudStorageDetector::inspect(
        {"/home/ann/OneDrive", "/home/ann/Documents", "/home/ann/Library/Mobile Documents"});
    // The middle path matches nothing and is dropped, so the third path's finding sits at index 1
    // and input order is kept.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].service, Service::oneDrive);
    EXPECT_EQ(findings[1].path, "/home/ann/Library/Mobile Documents");
    // The message and suggestion use the service's display name and are compared byte for byte,
    // curly quotes included.
    EXPECT_EQ(findings[1].message, "This folder is managed by iCloud Drive. Files kept “in the "
                                   "cloud only” are not really on this computer.");
    EXPECT_EQ(findings[1].suggestion,
              "Stowlark skips those placeholders rather than downloading them, so they will not "
              "be in your backup. If you want them backed up, ask iCloud Drive to keep a local "
              "copy first.");
}

TEST(CloudStorageDetectorTest, ServicesReadBackFromExactRawValues) {
    const auto all = allCases<Service>();
    // Four services with iCloud Drive first; this order decides the "both iCloud and Dropbox" case
    // above.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.front(), Service::iCloudDrive);
    for (const auto service : all) {
        SCOPED_TRACE(std::string(rawValue(service)));
        EXPECT_EQ(fromRawValue<Service>(rawValue(service)), service);
    }
    // A display-style spelling is not a raw value, so the lookup yields nothing.
    EXPECT_FALSE(fromRawValue<Service>("Dropbox"));
    EXPECT_EQ(displayName(Service::googleDrive), "Google Drive");
}

TEST(CloudStorageDetectorTest, PlaceholdersAreNonEmptyIcloudStandInsOrFilesWithoutBlocks) {
    test::TemporaryFolder folder;
    test::writeFile(folder / ".Report.pdf.icloud", "stand-in");
    test::writeFile(folder / "Report.icloud", "stand-in");
    test::writeFile(folder / ".empty.icloud", "");
    // The `.icloud` suffix is compared with case, unlike the path markers of `inspect`.
    test::writeFile(folder / "Report.ICLOUD", "data");
    test::writeFile(folder / "ordinary.txt", "data");
    // A file with a length but no blocks on the disk.
    const auto sparse = folder / "sparse.bin";
    test::writeFile(sparse, "");
    // 1 << 20 is 1,048,576 bytes; truncate extends the empty file to that length without writing
    // data, and the assertion stops the test if the call fails.
    ASSERT_EQ(::truncate(sparse.c_str(), 1 << 20), 0);

    struct Case {
        const char* name;
        bool expected;
    } cases[] = {
        {".Report.pdf.icloud", true}, {"Report.icloud", true}, {".empty.icloud", false},
        {"Report.ICLOUD", false},     {"ordinary.txt", false}, {"missing.icloud", false},
        {"sparse.bin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing file (`missing.icloud`) is expected to read as false rather than raise an
        // error.
        EXPECT_EQ(CloudStorageDetector::isLikelyPlaceholder(folder / c.name), c.expected);
    }
}

} // namespace
} // namespace stowlark
