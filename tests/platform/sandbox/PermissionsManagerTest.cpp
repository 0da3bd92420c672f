/*
 * Tests which permissions tool PermissionsManager::find offers a sandboxed app, using a temporary
 * folder as the sandbox root, the program path and the desktop entry folder. Flatpak runs come
 * from a written Flatpak record and Snap runs from SNAP variables. An offer also needs both the
 * program and its desktop entry, a program that runs, and a desktop that matches.
 */
#include "platform/sandbox/PermissionsManager.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using PermissionsManager::Opener;
namespace fs = std::filesystem;

// The instance's arch and branch, with the name, form the reference
// "app/org.example.Stowlark/x86_64/stable" passed to the KDE module.
constexpr const char* flatpakRecord = "[Application]\nname=org.example.Stowlark\n\n"
                                      "[Instance]\narch=x86_64\nbranch=stable\n";

/// Programs stand in on a path of the test's own, desktop entries in its own data folder.
class PermissionsManagerTest : public testing::Test {
protected:
    test::TemporaryFolder folder;

    // The program is a shell script that exits 0, made executable for its owner. An empty string
    // skips the desktop entry, so a program can be installed without one.
    void install(const std::string& program, const std::string& desktopEntry = {}) const {
        const auto path = folder / "bin" / program;
        test::writeFile(path, "#!/bin/sh\nexit 0\n");
        fs::permissions(path, fs::perms::owner_all);
        if (!desktopEntry.empty()) {
            test::writeFile(folder / "share/applications" / desktopEntry, "[Desktop Entry]\n");
        }
    }

    std::string bin(const std::string& program) const {
        return (folder / "bin" / program).string();
    }

    // PATH starts with a folder that does not exist, so lookup must skip it and go on to bin.
    // XDG_DATA_DIRS points only at the test's share folder, so no desktop entry of the real system
    // is seen.
    std::optional<Opener> find(const std::string& record, std::map<std::string, std::string> more,
                               const std::string& desktop) const {
        if (!record.empty()) {
            test::writeFile(SandboxFileAccess::flatpakRecord(folder / "root"), record);
        }
        more["PATH"] = (folder / "nothing").string() + ":" + (folder / "bin").string();
        more["XDG_DATA_DIRS"] = (folder / "share").string();
        more["HOME"] = (folder / "home").string();
        more["XDG_CURRENT_DESKTOP"] = desktop;
        return PermissionsManager::find(
            {.root = folder / "root", .environment = fixedEnvironment(more), .snapctl = "false"});
    }
};

TEST_F(PermissionsManagerTest, AFlatpakOpensTheDesktopsOwnModuleThenFlatseal) {
    install("kcmshell6", "kcm_flatpak.desktop");
    install("flatpak", "com.github.tchx84.Flatseal.desktop");
    // Under KDE the desktop's own module is preferred. Under any other desktop, including an empty
    // name, Flatseal runs through flatpak.
    const Opener kde{"Open Flatpak Permissions",
                     bin("kcmshell6"),
                     {"kcm_flatpak", "--args", "app/org.example.Stowlark/x86_64/stable"}};
    const Opener flatseal{"Open Flatseal", bin("flatpak"), {"run", "com.github.tchx84.Flatseal"}};
    EXPECT_EQ(find(flatpakRecord, {}, "KDE"), kde);
    EXPECT_EQ(find(flatpakRecord, {}, "ubuntu:GNOME"), flatseal);
    EXPECT_EQ(find(flatpakRecord, {}, ""), flatseal);
}

TEST_F(PermissionsManagerTest, WhatIsFoundDependsOnTheProgramAndItsDesktopEntry) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> installed;
        std::string record;
        std::map<std::string, std::string> variables;
        std::string desktop;
        std::optional<Opener> expected;
    };
    const std::string bare = "[Application]\nname=org.example.Stowlark\n";
    // From the table: a program without its matching entry, or an entry without its program, is
    // never offered. kcmshell5 works like kcmshell6, and a record without an [Instance] group
    // drops the --args reference. The KDE module is still used outside KDE when Flatseal is
    // missing. GNOME Settings is offered only to a Snap under a desktop name containing GNOME,
    // with "stowlark_" built from SNAP_NAME.
    const Case cases[] = {
        {"a Flatpak with nothing installed", {}, flatpakRecord, {}, "KDE", std::nullopt},
        {"flatpak without Flatseal", {{"flatpak", ""}}, flatpakRecord, {}, "GNOME", std::nullopt},
        {"Flatseal's entry without flatpak",
         {{"kcmshell6", "com.github.tchx84.Flatseal.desktop"}},
         flatpakRecord,
         {},
         "GNOME",
         std::nullopt},
        {"kcmshell without the Flatpak module",
         {{"kcmshell6", "kcm_other.desktop"}},
         flatpakRecord,
         {},
         "KDE",
         std::nullopt},
        {"Plasma 5's shell, a record without its instance",
         {{"kcmshell5", "kcm_flatpak.desktop"}},
         bare,
         {},
         "KDE",
         Opener{"Open Flatpak Permissions", bin("kcmshell5"), {"kcm_flatpak"}}},
        {"the module outside KDE when Flatseal is missing",
         {{"kcmshell6", "kcm_flatpak.desktop"}},
         flatpakRecord,
         {},
         "XFCE",
         Opener{"Open Flatpak Permissions",
                bin("kcmshell6"),
                {"kcm_flatpak", "--args", "app/org.example.Stowlark/x86_64/stable"}}},
        {"GNOME Settings cannot change a Flatpak's file access",
         {{"gnome-control-center", "gnome-applications-panel.desktop"}},
         flatpakRecord,
         {},
         "GNOME",
         std::nullopt},
        {"a Snap under GNOME",
         {{"gnome-control-center", "gnome-applications-panel.desktop"}},
         "",
         {{"SNAP", "/snap/stowlark/1"}, {"SNAP_NAME", "stowlark"}},
         "ubuntu:GNOME",
         Opener{"Open GNOME Settings", bin("gnome-control-center"), {"applications", "stowlark_"}}},
        {"a Snap where GNOME Settings refuses to run",
         {{"gnome-control-center", "gnome-applications-panel.desktop"}},
         "",
         {{"SNAP", "/snap/stowlark/1"}, {"SNAP_NAME", "stowlark"}},
         "KDE",
         std::nullopt},
        {"no sandbox, nothing to grant",
         {{"flatpak", "com.github.tchx84.Flatseal.desktop"}, {"kcmshell6", "kcm_flatpak.desktop"}},
         "",
         {},
         "KDE",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The folder is cleared between cases, so programs and the record from one case cannot
        // answer for the next.
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        for (const auto& [program, entry] : c.installed) {
            install(program, entry);
        }
        EXPECT_EQ(find(c.record, c.variables, c.desktop), c.expected);
    }
}

TEST_F(PermissionsManagerTest, AProgramThatCannotRunIsNotOffered) {
    install("flatpak", "com.github.tchx84.Flatseal.desktop");
    // Both tools have their entries, but flatpak loses its execute bit and kcmshell6 is a folder,
    // so neither can run and nothing is offered.
    fs::permissions(folder / "bin/flatpak", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(folder / "bin/kcmshell6");
    test::writeFile(folder / "share/applications/kcm_flatpak.desktop", "");
    EXPECT_EQ(find(flatpakRecord, {}, "KDE"), std::nullopt);
}

} // namespace
} // namespace stowlark
