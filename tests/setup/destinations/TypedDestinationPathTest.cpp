#include "setup/destinations/TypedDestinationPath.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using DestinationSafety::Verdict;

const std::filesystem::path home = "/home/a";

TEST(TypedDestinationPathTest, ResolvesOnlyAbsolutePathsAfterTrimmingAndExpandingHome) {
    struct Case {
        const char* label;
        std::string typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"spaces only", "   ", std::nullopt},
        {"spaces and tabs", " \t \t", std::nullopt},
        {"relative", "backups", std::nullopt},
        {"relative after blanks", "  backups\t", std::nullopt},
        {"dot", "./backups", std::nullopt},
        {"dot-dot", "../backups", std::nullopt},
        {"another user's home is not expanded", "~b/backups", std::nullopt},
        {"absolute", "/media/a/Disk", "/media/a/Disk"},
        {"absolute with blanks around", " \t/media/a/Disk \t", "/media/a/Disk"},
        {"trailing separator", "/media/a/Disk/", "/media/a/Disk"},
        {"doubled separators and dots", "/media//a/./Disk/../Disk", "/media/a/Disk"},
        {"tilde alone", "~", "/home/a"},
        {"tilde and a folder", "  ~/Backups ", "/home/a/Backups"},
        {"root", "/", "/"},
        {"inner spaces stay", " /media/a/My Disk ", "/media/a/My Disk"},
        {"a line break is not trimmed", "/media/a/Disk\n", "/media/a/Disk\n"},
        {"a leading line break leaves it relative", "\n/media/a/Disk", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TypedDestinationPath::resolved(c.typed, home), c.expected);
    }
}

TEST(TypedDestinationPathTest, ATildeWithoutAnAbsoluteHomeIsRefused) {
    EXPECT_EQ(TypedDestinationPath::resolved("~/Backups", ""), std::nullopt);
    EXPECT_EQ(TypedDestinationPath::resolved("~/Backups", "relative/home"), std::nullopt);
    EXPECT_EQ(TypedDestinationPath::resolved("/media/a", ""), "/media/a");
}

TEST(TypedDestinationPathTest, JudgesTheSamePathItWouldStore) {
    const test::TemporaryFolder folder;
    test::writeFile(folder / "item", "x");
    struct Case {
        const char* label;
        std::string typed;
        std::vector<std::string> backedUp;
        TypedDestinationPath::Judgement expected;
        bool allowsUse;
    };
    const auto refused = TypedDestinationPath::Judgement{
        .path = {},
        .refusal = std::string(TypedDestinationPath::notAbsoluteMessage),
        .verdict = std::nullopt};
    const Case cases[] = {
        {"nothing typed", "", {"/home/a"}, {}, false},
        {"blanks only", "  \t ", {"/home/a"}, {}, false},
        {"relative", "backups", {"/home/a"}, refused, false},
        {"tilde inside the backed-up home",
         " ~/Backups",
         {"/home/a"},
         {"/home/a/Backups", std::nullopt, Verdict::insideBackedUpFolder("/home/a"), true},
         false},
        {"blanks around a safe folder",
         "\t/nonexistent/Disk  ",
         {"/home/a"},
         {"/nonexistent/Disk", std::nullopt, Verdict::safe(), true},
         true},
        {"a folder with items is usable",
         folder.path().string() + " ",
         {"/home/a"},
         {folder.path().string(), std::nullopt, Verdict::folderNotEmpty(1)},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto judgement = TypedDestinationPath::judge(c.typed, c.backedUp, home);
        EXPECT_EQ(judgement, c.expected);
        EXPECT_EQ(judgement.allowsUse(), c.allowsUse);
    }
}

// restic makes a repository only in a folder, or where a folder can be made; a listing of a
// file fails, which the safety check alone reads as an empty folder.
TEST(TypedDestinationPathTest, WhatIsNotAFolderIsRefusedAndAMissingFolderWillBeMade) {
    const test::TemporaryFolder folder;
    test::writeFile(folder / "notes.txt", "x");
    std::filesystem::create_directory(folder / "empty");
    std::filesystem::create_symlink(folder / "empty", folder / "to-folder");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling");
    std::filesystem::create_symlink(folder / "notes.txt", folder / "to-file");
    const std::string notAFolder(TypedDestinationPath::notAFolderMessage);
    const std::string fileOnTheWay(TypedDestinationPath::fileInThePathMessage);
    struct Case {
        const char* label;
        std::string name;
        std::optional<std::string> refusal;
        bool createsFolder;
    };
    const Case cases[] = {
        {"a regular file", "notes.txt", notAFolder, false},
        {"a link to a file", "to-file", notAFolder, false},
        {"a dangling link", "dangling", notAFolder, false},
        {"a folder under a file", "notes.txt/Backups", fileOnTheWay, false},
        {"deeper under a file", "notes.txt/a/b", fileOnTheWay, false},
        {"an existing empty folder", "empty", std::nullopt, false},
        {"a link to a folder", "to-folder", std::nullopt, false},
        {"a new folder", "Backups", std::nullopt, true},
        {"a new folder two levels down", "new/Backups", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto judgement =
            TypedDestinationPath::judge((folder / c.name).string(), {"/home/a"}, home);
        EXPECT_EQ(judgement.refusal, c.refusal);
        EXPECT_EQ(judgement.createsFolder, c.createsFolder);
        EXPECT_EQ(judgement.allowsUse(), !c.refusal.has_value());
        if (c.refusal) {
            EXPECT_EQ(judgement.verdict, std::nullopt);
        }
    }
}

} // namespace
} // namespace stowlark
