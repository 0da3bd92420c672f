/*
 * Checks RecoverySheet::plainText line by line under a pinned locale and time zone. It also checks
 * that sheets compare by every field, including the creation time, and runs the printed export
 * command in sh to show that its quoting gives back the exact location. sheet builds a sheet from
 * fixed values with a caller-chosen location. lines splits text into lines for indexed checks.
 */
#include "setup/password/RecoverySheet.hpp"

#include "core/text/ShellQuoting.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace stowlark {
namespace {

/// Pins ICU's locale and time zone so that the "Created" line is known.
class RecoverySheetTest : public ::testing::Test {
protected:
    // Lives as long as each test, so the Created line is formatted under the same locale and time
    // zone every time.
    test::PinnedLocale pinned;
    // The host name holds an apostrophe, which the expected --host lines show closed, escaped and
    // reopened in single quotes.
    static RecoverySheet sheet(std::string location) {
        return RecoverySheet{"Photos",
                             "Folder",
                             std::move(location),
                             "ACDE-FGHJ-KMNP-QRTU-VWXY-3467",
                             dateFromUnixSeconds(1781100000),
                             "0.14.0",
                             "Tom's laptop"};
    }

    // getline drops each line feed and yields no empty last line after a trailing one, which is
    // why the text's last character is checked separately.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::stringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            result.push_back(line);
        }
        return result;
    }
};

TEST_F(RecoverySheetTest, WritesEveryLineAsSpecified) {
    const auto text = sheet("/media/me/Backup Disk/Stowlark").plainText();
    // The sheet's text does not end with a line feed.
    EXPECT_NE(text.back(), '\n');
    const std::vector<std::string> expected = {
        "STOWLARK RECOVERY SHEET",
        "=======================",
        "",
        "Keep this somewhere safe and away from the computer it protects.",
        "Anyone who has this sheet AND access to the destination can read your files.",
        "Anyone who does not have it CANNOT — not you, not us, not anyone.",
        "",
        "Backup name     Photos",
        "Destination     Folder",
        "Location        /media/me/Backup Disk/Stowlark",
        "Created         June 10, 2026 at 2:00\u202FPM",
        "",
        "PASSWORD",
        "--------",
        "",
        "    ACDE-FGHJ-KMNP-QRTU-VWXY-3467",
        "",
        "There is no reset. If this password is lost, the backup cannot be opened.",
        "",
        "",
        "RESTORING WITHOUT STOWLARK",
        "--------------------------",
        "",
        "This is a standard restic repository (restic 0.14.0, https://restic.net).",
        "",
        "  1. Install restic:            sudo apt install restic",
        "  2. Point it at the backup:    export RESTIC_REPOSITORY='/media/me/Backup Disk/Stowlark'",
        "  3. Enter the password when prompted (it is the one printed above).",
        "  4. See what is there:         restic snapshots",
        "     Each computer's versions are listed under its own name, in the Host column.",
        "  5. Restore this computer:     restic restore latest --host 'Tom'\\''s laptop' \\",
        "                                  --target ~/Restored",
        "     …or one folder:            restic restore latest --host 'Tom'\\''s laptop' \\",
        "                                  --target ~/Restored \\",
        "                                  --include /path/inside/the/snapshot",
        "     For another computer, put its name from the Host column after --host.",
        "",
        "For an S3 or SFTP destination you will also need that service's own credentials,",
        "which are stored in your computer's keyring under \"Stowlark\".",
    };
    const auto actual = lines(text);
    // Asserting the count first stops the test before the loop could index past the end.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Reports the line number counting from one.
        EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
    }
}

TEST_F(RecoverySheetTest, AnEmptyNameStillWritesItsLabel) {
    auto unnamed = sheet("/x");
    unnamed.repositoryName.clear();
    // Index 7 is the Backup name line; with an empty name, the label and its padding still appear.
    EXPECT_EQ(lines(unnamed.plainText())[7], "Backup name     ");
}

TEST_F(RecoverySheetTest, SheetsDifferingOnlyInCreationTimeDiffer) {
    auto later = sheet("/x");
    // A single second's difference in createdAt makes two sheets unequal, while equal inputs
    // compare equal.
    later.createdAt += std::chrono::seconds(1);
    EXPECT_NE(later, sheet("/x"));
    EXPECT_EQ(sheet("/x"), sheet("/x"));
}

/// Runs the printed export command in sh and returns what the shell set RESTIC_REPOSITORY to.
std::string exportedBySh(const std::string& exportLine, const test::TemporaryFolder& folder) {
    // Both files live in the given folder and are overwritten on each call.
    const auto script = folder / "script.sh";
    const auto output = folder / "out";
    // The script runs the export line, then printf writes the variable's value with no added line
    // feed to the output file, whose own path is single-quoted too.
    test::writeFile(script, exportLine + "\nprintf '%s' \"$RESTIC_REPOSITORY\" > " +
                                shellSingleQuoted(output.string()) + "\n");
    const auto command = "sh " + shellSingleQuoted(script.string());
    // A zero result means sh ran the script and exited with status 0.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return test::readFile(output);
}

TEST_F(RecoverySheetTest, TheExportCommandSetsExactlyTheLocationInAShell) {
    const test::TemporaryFolder folder;
    // Locations with apostrophes, shell metacharacters, non-ASCII letters, and one made only of
    // quotes.
    const char* locations[] = {
        "/media/me/Tom's Disk/Stowlark",
        "sftp:me@host:/srv/it's here/'quoted'",
        "/plain/path",
        "/spaces and $HOME and `date` and \\ and \"double\"",
        "/Bücher/Ærø/'",
        "''",
    };
    for (const auto* location : locations) {
        SCOPED_TRACE(location);
        // Index 26 is step 2 of the restoring section.
        const auto line = lines(sheet(location).plainText())[26];
        const std::string prefix = "  2. Point it at the backup:    ";
        ASSERT_EQ(line.rfind(prefix, 0), 0u);
        // What sh exported must equal the location byte for byte.
        EXPECT_EQ(exportedBySh(line.substr(prefix.size()), folder), location);
        // Index 9 is the Location line, which prints the location unquoted.
        EXPECT_EQ(lines(sheet(location).plainText())[9],
                  std::string("Location        ") + location);
    }
}

} // namespace
} // namespace stowlark
