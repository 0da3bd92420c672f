#include "app/model/LoginItem.hpp"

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

TEST(LoginItemTest, RegisteringWritesTheEntryThatThenCountsAsEnabled) {
    TemporaryFolder folder;
    const LoginItem item(folder / "config/autostart", "/usr/bin/stowlark");
    EXPECT_FALSE(item.isEnabled());
    item.registerItem();
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.entryPath(), folder / "config/autostart/stowlark.desktop");
    EXPECT_FALSE(LoginItem(folder / "config/autostart", "/usr/local/bin/stowlark").isEnabled());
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
                  .entryPath(),
              "/x/config/autostart/stowlark.desktop");
    EXPECT_EQ(LoginItem::current(
                  fixedEnvironment({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/someone"}}))
                  .entryPath(),
              "/home/someone/.config/autostart/stowlark.desktop");
}

} // namespace
} // namespace stowlark::test
