#include "app/model/LoginItem.hpp"

#include "app/model/ApplicationID.hpp"

#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

TEST(LoginItemTest, TheEntryNamesTheProgramQuotedForTheExecKey) {
    struct Case {
        const char* program;
        const char* exec;
    };
    for (const auto& c : {Case{"/usr/bin/stowlark", R"(Exec="/usr/bin/stowlark")"},
                          Case{"/opt/my apps/stowlark", R"(Exec="/opt/my apps/stowlark")"},
                          Case{"/opt/100%/$HOME/stowlark", R"(Exec="/opt/100%%/\\$HOME/stowlark")"},
                          Case{R"(/opt/a\b/stowlark)", R"(Exec="/opt/a\\\\b/stowlark")"}}) {
        SCOPED_TRACE(c.program);
        const LoginItem item("/autostart", c.program);
        EXPECT_THAT(item.entryText(), testing::HasSubstr(std::string(c.exec) + "\n"));
    }
}

TEST(LoginItemTest, RegisteringWritesAMissingEntryNamedAfterTheApplication) {
    TemporaryFolder folder;
    const LoginItem item(folder / "config/autostart", "/usr/bin/stowlark");
    EXPECT_FALSE(item.exists());
    item.registerItem();
    EXPECT_TRUE(item.exists());
    const std::string id = applicationID;
    EXPECT_EQ(item.entryPath(), folder / ("config/autostart/" + id + ".desktop"));
    EXPECT_EQ(readFile(item.entryPath()), item.entryText());
    EXPECT_THAT(item.entryText(), testing::HasSubstr("\nIcon=" + id + "\n"));
}

TEST(LoginItemTest, AnEntryThatExistsIsTheUsersAndIsNeverWrittenOver) {
    const std::string ours = LoginItem("/autostart", "/usr/bin/stowlark").entryText();
    struct Case {
        const char* what;
        std::string text;
    };
    for (const auto& c : {
             Case{"hidden in the desktop's settings", ours + "Hidden=true\n"},
             Case{"turned off in GNOME's settings",
                  std::string(ours).replace(ours.find("enabled=true"), 12, "enabled=false")},
             Case{"written for a program since moved",
                  LoginItem("/a", "/opt/old/stowlark").entryText()},
             Case{"emptied by hand", ""},
         }) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const LoginItem item(folder / "autostart", "/usr/bin/stowlark");
        writeFile(item.entryPath(), c.text);
        item.registerItem();
        EXPECT_EQ(readFile(item.entryPath()), c.text);
    }

    // A link the user made to an entry elsewhere stays a link, even one that leads nowhere.
    TemporaryFolder folder;
    const LoginItem item(folder / "autostart", "/usr/bin/stowlark");
    std::filesystem::create_directories(folder / "autostart");
    std::filesystem::create_symlink(folder / "gone.desktop", item.entryPath());
    EXPECT_TRUE(item.exists());
    item.registerItem();
    EXPECT_TRUE(std::filesystem::is_symlink(item.entryPath()));
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.desktop"));
}

TEST(LoginItemTest, AProgramPathWithALineBreakIsRefused) {
    TemporaryFolder folder;
    const LoginItem item(folder / "autostart", "/tmp/x\nExec=/bin/sh");
    EXPECT_THROW(item.registerItem(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
}

TEST(LoginItemTest, TheAutostartFolderFollowsXdgConfigHome) {
    EXPECT_EQ(LoginItem::current(
                  fixedEnvironment({{"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/home/someone"}}))
                  .entryPath()
                  .parent_path(),
              "/x/config/autostart");
    EXPECT_EQ(LoginItem::current(
                  fixedEnvironment({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/someone"}}))
                  .entryPath()
                  .parent_path(),
              "/home/someone/.config/autostart");
}

} // namespace
} // namespace stowlark::test
