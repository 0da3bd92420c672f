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
        // The argument tells the program that it starts at login.
        EXPECT_THAT(item.entryText(), testing::HasSubstr(std::string(c.exec) + " --login\n"));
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

// LoginItemStandingTest runs as a program installed in "<folder>/my apps/bin", beside another
// installation that still exists and a tree that was moved away.
class LoginItemStandingTest : public testing::Test {
protected:
    void SetUp() override {
        writeFile(program, "");
        writeFile(other, "");
    }

    LoginItem item() const { return LoginItem(folder / "autostart", program); }

    /// entry is an autostart entry as the program writes it, with that Exec line.
    static std::string entry(const std::string& exec, const std::string& more = "") {
        return "[Desktop Entry]\nType=Application\nName=Stowlark\nExec=" + exec +
               "\nIcon=org.stowlark.Stowlark\n" + more;
    }

    TemporaryFolder folder;
    std::filesystem::path program = folder / "my apps/bin/stowlark";
    std::filesystem::path other = folder / "other/bin/stowlark";
    std::filesystem::path gone = folder / "moved away/bin/stowlark";
};

TEST_F(LoginItemStandingTest, TheEntryFoundIsReadForWhoseItIsAndWhetherItIsOn) {
    using Standing = LoginItem::Standing;
    const auto quoted = [](const std::filesystem::path& path) {
        return "\"" + path.string() + "\"";
    };
    struct Case {
        const char* what;
        std::string text;
        Standing standing;
    };
    for (const auto& c : {
             Case{"written now", item().entryText(), Standing::current},
             Case{"written before the login argument", entry(quoted(program)),
                  Standing::withoutLoginArgument},
             Case{"naming a tree moved away", entry(quoted(gone) + " --login"), Standing::stale},
             Case{"old, naming a tree moved away", entry(quoted(gone)), Standing::stale},
             Case{"naming another installation", entry(quoted(other) + " --login"),
                  Standing::otherInstallation},
             Case{"hidden", entry(quoted(gone), "Hidden=true\n"), Standing::turnedOff},
             Case{"turned off in GNOME", entry(quoted(gone), "X-GNOME-Autostart-enabled=false\n"),
                  Standing::turnedOff},
             Case{"hidden as GLib reads it", entry(quoted(gone), "Hidden = 1\n"),
                  Standing::turnedOff},
             Case{"turned off and on again", entry(quoted(gone), "Hidden=false\n"),
                  Standing::stale},
             Case{"switched by a word no desktop reads", entry(quoted(gone), "Hidden=yes\n"),
                  Standing::usersOwn},
             Case{"another command", entry("/usr/bin/true"), Standing::usersOwn},
             Case{"another argument", entry(quoted(gone) + " --minimized"), Standing::usersOwn},
             Case{"wrapped", entry("env LANG=C " + quoted(gone)), Standing::usersOwn},
             Case{"a relative program", entry("stowlark --login"), Standing::usersOwn},
             Case{"a field code", entry(quoted(gone) + " %U"), Standing::usersOwn},
             Case{"an open quote", entry("\"" + gone.string()), Standing::usersOwn},
             Case{"with TryExec", entry(quoted(gone), "TryExec=" + gone.string() + "\n"),
                  Standing::usersOwn},
             Case{"two Exec keys", entry(quoted(gone), "Exec=/usr/bin/true\n"), Standing::usersOwn},
             Case{"no Exec", "[Desktop Entry]\nName=Stowlark\n", Standing::usersOwn},
             Case{"emptied by hand", "", Standing::usersOwn},
             Case{"an Exec of another group only",
                  "[Desktop Entry]\nName=Stowlark\n[Desktop Action x]\nExec=" + quoted(gone) + "\n",
                  Standing::usersOwn},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(item().entryPath(), c.text);
        EXPECT_EQ(item().standing(), c.standing);
    }
    std::filesystem::remove(item().entryPath());
    EXPECT_EQ(item().standing(), Standing::missing);
    // A link the user made is the user's, even to an entry of ours.
    writeFile(folder / "kept/entry.desktop", entry(quoted(gone)));
    std::filesystem::create_symlink(folder / "kept/entry.desktop", item().entryPath());
    EXPECT_EQ(item().standing(), Standing::usersOwn);
}

TEST_F(LoginItemStandingTest, AProgramPathIsReadAsTheDesktopQuotesIt) {
    struct Case {
        const char* what;
        std::string exec;
    };
    // Each names "<folder>/my apps/bin/stowlark", the running program.
    const auto path = program.string();
    const auto at = path.find("my apps");
    const auto before = path.substr(0, at);
    for (const auto& c : {
             Case{"quoted", "\"" + path + "\""},
             Case{"a space escaped for the string", "\"" + before + "my\\sapps/bin/stowlark\""},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(item().entryPath(), entry(c.exec + " --login"));
        EXPECT_EQ(item().standing(), LoginItem::Standing::current);
    }
    // A path without a space may stand bare.
    const auto plain = folder / "plain/bin/stowlark";
    writeFile(plain, "");
    const LoginItem plainItem(folder / "autostart", plain);
    writeFile(plainItem.entryPath(), entry(plain.string() + " --login"));
    EXPECT_EQ(plainItem.standing(), LoginItem::Standing::current);
    // Unquoted, a space splits the path into two arguments: not an entry of ours.
    writeFile(item().entryPath(), entry(path));
    EXPECT_EQ(item().standing(), LoginItem::Standing::usersOwn);
}

TEST_F(LoginItemStandingTest, UpdatingRewritesOnlyTheExecLineOfAnEntryOfOurs) {
    const auto exec = "Exec=\"" + program.string() + "\" --login";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const std::string head = "# Written by Stowlark\n[Desktop Entry]\nType=Application\n"
                             "Name=Stowlark\nName[de]=Stowlark (Sicherung)\n";
    const std::string tail = "Icon=org.stowlark.Stowlark\nX-GNOME-Autostart-Delay=30\n";
    for (const auto& c : {
             Case{"stale", head + "Exec=\"" + gone.string() + "\"\n" + tail,
                  head + exec + "\n" + tail},
             Case{"stale, spaced and with the argument",
                  head + "Exec = \"" + gone.string() + "\" --login\n" + tail,
                  head + exec + "\n" + tail},
             Case{"without the login argument", head + "Exec=\"" + program.string() + "\"\n" + tail,
                  head + exec + "\n" + tail},
             Case{"with no last line break", head + tail + "Exec=\"" + gone.string() + "\"",
                  head + tail + exec},
             Case{"with carriage returns", "[Desktop Entry]\r\nExec=\"" + gone.string() + "\"\r\n",
                  "[Desktop Entry]\r\n" + exec + "\r\n"},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(item().entryPath(), c.before);
        std::filesystem::permissions(item().entryPath(), std::filesystem::perms(0640));
        item().update();
        EXPECT_EQ(readFile(item().entryPath()), c.after);
        EXPECT_EQ(item().standing(), LoginItem::Standing::current);
        EXPECT_EQ(std::filesystem::status(item().entryPath()).permissions(),
                  std::filesystem::perms(0640));
    }
}

TEST_F(LoginItemStandingTest, UpdatingLeavesEveryOtherEntryAsItIs) {
    for (const auto& text : {
             entry("\"" + gone.string() + "\"", "Hidden=true\n"),
             entry("\"" + gone.string() + "\"", "X-GNOME-Autostart-enabled=false\n"),
             entry("\"" + other.string() + "\""),
             entry("env LANG=C \"" + gone.string() + "\""),
             item().entryText() + "# kept\n",
         }) {
        SCOPED_TRACE(text);
        writeFile(item().entryPath(), text);
        item().update();
        EXPECT_EQ(readFile(item().entryPath()), text);
    }
    std::filesystem::remove(item().entryPath());
    item().update();
    EXPECT_FALSE(std::filesystem::exists(item().entryPath()));
}

} // namespace
} // namespace stowlark::test
