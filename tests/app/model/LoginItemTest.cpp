/*
 * Checks the autostart entry that LoginItem writes, reads and updates for the program. entryText
 * gives the entry's text, and registerItem writes it only where no entry or link is found.
 * standing reads a found entry against the running program and the programs the settings remember
 * writing for. update rewrites an entry only when standing finds it stale or without the login
 * argument. Each check builds a fresh LoginItem, so every call reads the file as the test last
 * wrote it.
 */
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
    // The autostart folder does not exist yet, so registerItem has to create it along with the
    // entry.
    const LoginItem item(folder / "config/autostart", "/usr/bin/stowlark");
    EXPECT_FALSE(item.exists());
    item.registerItem();
    EXPECT_TRUE(item.exists());
    const std::string id = applicationID;
    // The entry's file name is the application id with .desktop added, and its Icon key carries
    // the same id.
    EXPECT_EQ(item.entryPath(), folder / ("config/autostart/" + id + ".desktop"));
    // What registerItem writes is byte for byte entryText.
    EXPECT_EQ(readFile(item.entryPath()), item.entryText());
    EXPECT_THAT(item.entryText(), testing::HasSubstr("\nIcon=" + id + "\n"));
}

TEST(LoginItemTest, AnEntryThatExistsIsTheUsersAndIsNeverWrittenOver) {
    // ours is the program's own entry text, which the cases turn into variants the user could have
    // made.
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
        // Every variant, even an empty file, counts as an existing entry, so registerItem leaves
        // its text as it is.
        item.registerItem();
        EXPECT_EQ(readFile(item.entryPath()), c.text);
    }

    // A link the user made to an entry elsewhere stays a link, even one that leads nowhere.
    TemporaryFolder folder;
    const LoginItem item(folder / "autostart", "/usr/bin/stowlark");
    std::filesystem::create_directories(folder / "autostart");
    // The link's target is never created, so the link dangles.
    std::filesystem::create_symlink(folder / "gone.desktop", item.entryPath());
    // exists counts the link itself and not its target, so a dangling link still reads as an
    // entry.
    EXPECT_TRUE(item.exists());
    item.registerItem();
    EXPECT_TRUE(std::filesystem::is_symlink(item.entryPath()));
    // registerItem did not write through the link into its target.
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.desktop"));
}

TEST(LoginItemTest, AProgramPathWithALineBreakIsRefused) {
    TemporaryFolder folder;
    // A line break in the path would end the Exec line and start another key, here a second Exec.
    // registerItem throws before it writes anything.
    const LoginItem item(folder / "autostart", "/tmp/x\nExec=/bin/sh");
    EXPECT_THROW(item.registerItem(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
}

TEST(LoginItemTest, TheAutostartFolderFollowsXdgConfigHome) {
    // An absolute XDG_CONFIG_HOME gives its own autostart folder; a relative one is ignored, as
    // the XDG base directory rules require, and HOME/.config is used instead.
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
    // program and other exist as empty files, but gone is never written; that is the only
    // difference between another installation and a tree moved away in the cases.
    void SetUp() override {
        writeFile(program, "");
        writeFile(other, "");
    }

    LoginItem item() const { return LoginItem(folder / "autostart", program); }

    /// entry is an autostart entry as the program wrote it before it marked its entries,
    /// with that Exec line.
    static std::string entry(const std::string& exec, const std::string& more = "") {
        // The text has the program's Name, Comment and Icon but no key; the Exec line goes in raw,
        // so quoting is left to the caller.
        return "[Desktop Entry]\nType=Application\nName=Stowlark\n" + ourComment +
               "\nExec=" + exec + "\nIcon=org.stowlark.Stowlark\n" + more;
    }

    /// marked is an entry that carries the program's key, with that Exec line.
    static std::string marked(const std::string& exec, const std::string& more = "") {
        return entry(exec, "X-Stowlark-Login=true\n" + more);
    }

    // Wraps a path in quotes without escaping anything, which is enough for the spaces in the
    // fixture's paths.
    static std::string quoted(const std::filesystem::path& path) {
        return "\"" + path.string() + "\"";
    }

    /// remembered lists every program the settings could remember writing the entry for.
    std::vector<std::string> remembered() const {
        // All three programs are listed, so an unmarked entry naming any of them counts as one the
        // settings remember writing.
        return {program.string(), other.string(), gone.string()};
    }

    static inline const std::string ourComment = "Comment=Keeps your backups running on schedule";

    TemporaryFolder folder;
    std::filesystem::path program = folder / "my apps/bin/stowlark";
    std::filesystem::path other = folder / "other/bin/stowlark";
    std::filesystem::path gone = folder / "moved away/bin/stowlark";
};

TEST_F(LoginItemStandingTest, TheEntryFoundIsReadForWhoseItIsAndWhetherItIsOn) {
    using Standing = LoginItem::Standing;
    struct Case {
        const char* what;
        std::string text;
        Standing standing;
    };
    // These entries carry no key, so they count as the program's only through remembered. One
    // naming the running program reads as current with --login and as withoutLoginArgument without
    // it. One naming gone reads stale either way, and one naming other reads otherInstallation.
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
        // Hidden = 1 reads as true despite the spaces around the equals sign, and Hidden=false
        // leaves the entry on. Hidden=yes is no boolean a desktop reads, so that entry is the
        // user's. So is one with a wrapped, relative or field-coded command, another argument,
        // TryExec, a second Exec, or an Exec outside [Desktop Entry].
        SCOPED_TRACE(c.what);
        writeFile(item().entryPath(), c.text);
        EXPECT_EQ(item().standing(remembered()), c.standing);
    }
    std::filesystem::remove(item().entryPath());
    // With no entry at all the standing is missing, with no remembered programs needed.
    EXPECT_EQ(item().standing(), Standing::missing);
    // A link the user made is the user's, even to an entry of ours.
    writeFile(folder / "kept/entry.desktop", entry(quoted(gone)));
    std::filesystem::create_symlink(folder / "kept/entry.desktop", item().entryPath());
    // remembered is passed, so the text behind the link would otherwise read as stale.
    EXPECT_EQ(item().standing(remembered()), Standing::usersOwn);
}

// An entry is the program's by its key, or in the earlier form by the settings' memory of
// writing it; only such an entry is ever updated. A copy of the launcher entry that the user
// added in the desktop's settings, or an entry the user took the login argument out of, is the
// user's even where the settings remember writing an entry for the program.
TEST_F(LoginItemStandingTest, OnlyAnEntryOfTheProgramsOwnIsUpdated) {
    using Standing = LoginItem::Standing;
    // none is settings that remember writing nothing; thisProgram is settings that remember only
    // the running program.
    const std::vector<std::string> none;
    const std::vector<std::string> thisProgram{program.string()};
    // The launcher entry names the running program but has its own GenericName, Comment and
    // Categories, so it stays the user's even when remembered.
    const std::string launcher = "[Desktop Entry]\nType=Application\nName=Stowlark\n"
                                 "GenericName=Backup\nComment=Keep encrypted copies of your "
                                 "files and prove that they restore\nExec=" +
                                 quoted(program) +
                                 "\nIcon=org.stowlark.Stowlark\nCategories=Utility;Archiving;\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> writtenFor;
        Standing standing;
    };
    // The key alone makes an entry the program's, with no memory needed; taking out --login or
    // setting the key false hands the entry back to the user. The unmarked form needs the settings
    // to remember the very program it names, and gone is not in thisProgram.
    for (const auto& c : {
             Case{"written now, not remembered", item().entryText(), none, Standing::current},
             Case{"marked, naming a tree moved away", marked(quoted(gone) + " --login"), none,
                  Standing::stale},
             Case{"marked, the login argument taken out", marked(quoted(program)), thisProgram,
                  Standing::usersOwn},
             Case{"marked, naming a tree moved away, the argument taken out", marked(quoted(gone)),
                  remembered(), Standing::usersOwn},
             Case{"marked false", entry(quoted(program), "X-Stowlark-Login=false\n"), thisProgram,
                  Standing::usersOwn},
             Case{"earlier, remembered", entry(quoted(program)), thisProgram,
                  Standing::withoutLoginArgument},
             Case{"earlier, not remembered", entry(quoted(program)), none, Standing::usersOwn},
             Case{"earlier, naming a tree moved away, not remembered",
                  entry(quoted(gone) + " --login"), thisProgram, Standing::usersOwn},
             Case{"earlier, with a comment of the user's",
                  "[Desktop Entry]\nComment=Backups\nExec=" + quoted(program) + "\n", thisProgram,
                  Standing::usersOwn},
             Case{"a copy of the launcher entry", launcher, thisProgram, Standing::usersOwn},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(item().entryPath(), c.text);
        EXPECT_EQ(item().standing(c.writtenFor), c.standing);
        // update runs for every case, so the check below also shows that entries neither stale nor
        // withoutLoginArgument stay byte for byte.
        item().update(c.writtenFor);
        const bool updated =
            c.standing == Standing::stale || c.standing == Standing::withoutLoginArgument;
        EXPECT_EQ(readFile(item().entryPath()) != c.text, updated);
        if (updated) {
            // standing() is read without memory, so the rewritten entry must now carry the key.
            EXPECT_EQ(item().standing(), Standing::current)
                << "an updated entry is the program's without the settings' memory";
        }
    }
}

TEST_F(LoginItemStandingTest, AProgramPathIsReadAsTheDesktopQuotesIt) {
    struct Case {
        const char* what;
        std::string exec;
    };
    // Each names "<folder>/my apps/bin/stowlark", the running program.
    const auto path = program.string();
    // Splits the path where my apps begins, so the second case can write that space as \s inside
    // the quotes.
    const auto at = path.find("my apps");
    const auto before = path.substr(0, at);
    for (const auto& c : {
             Case{"quoted", "\"" + path + "\""},
             Case{"a space escaped for the string", "\"" + before + "my\\sapps/bin/stowlark\""},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(item().entryPath(), marked(c.exec + " --login"));
        EXPECT_EQ(item().standing(), LoginItem::Standing::current);
    }
    // A path without a space may stand bare.
    const auto plain = folder / "plain/bin/stowlark";
    // The plain program exists like the fixture's, and its entry gets a LoginItem of its own
    // because it names another program.
    writeFile(plain, "");
    const LoginItem plainItem(folder / "autostart", plain);
    writeFile(plainItem.entryPath(), marked(plain.string() + " --login"));
    EXPECT_EQ(plainItem.standing(), LoginItem::Standing::current);
    // Unquoted, a space splits the path into two arguments: not an entry of ours.
    writeFile(item().entryPath(), entry(path));
    EXPECT_EQ(item().standing(), LoginItem::Standing::usersOwn);
}

TEST_F(LoginItemStandingTest, UpdatingRewritesOnlyTheExecLineOfAnEntryOfOursAndMarksIt) {
    // The one Exec line that update writes: the program quoted, then --login.
    const auto exec = "Exec=\"" + program.string() + "\" --login";
    const std::string key = "X-Stowlark-Login=true";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // head and tail hold lines that update must keep: a comment line, a localized Name and a GNOME
    // delay key.
    const std::string head = "# Written by Stowlark\n[Desktop Entry]\nType=Application\n"
                             "Name=Stowlark\nName[de]=Stowlark (Sicherung)\n" +
                             ourComment + "\n";
    const std::string tail = "Icon=org.stowlark.Stowlark\nX-GNOME-Autostart-Delay=30\n";
    // Whatever form the old Exec line takes, spaced around the equals sign and with or without
    // --login, it is replaced and the key follows it. A key already present is not written twice.
    // A file with no last line break, or with CRLF endings, keeps that form.
    for (const auto& c : {
             Case{"stale", head + "Exec=\"" + gone.string() + "\"\n" + tail,
                  head + exec + "\n" + key + "\n" + tail},
             Case{"stale, spaced and with the argument",
                  head + "Exec = \"" + gone.string() + "\" --login\n" + tail,
                  head + exec + "\n" + key + "\n" + tail},
             Case{"stale and marked",
                  head + "Exec=\"" + gone.string() + "\" --login\n" + key + "\n" + tail,
                  head + exec + "\n" + key + "\n" + tail},
             Case{"without the login argument", head + "Exec=\"" + program.string() + "\"\n" + tail,
                  head + exec + "\n" + key + "\n" + tail},
             Case{"with no last line break", head + tail + "Exec=\"" + gone.string() + "\"",
                  head + tail + exec + "\n" + key},
             Case{"with carriage returns",
                  "[Desktop Entry]\r\n" + ourComment + "\r\nExec=\"" + gone.string() + "\"\r\n",
                  "[Desktop Entry]\r\n" + ourComment + "\r\n" + exec + "\r\n" + key + "\r\n"},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(item().entryPath(), c.before);
        // Sets 0640 so that the check below can show the rewrite keeps the entry's mode.
        std::filesystem::permissions(item().entryPath(), std::filesystem::perms(0640));
        // The unmarked entries are the program's only through remembered.
        item().update(remembered());
        EXPECT_EQ(readFile(item().entryPath()), c.after);
        EXPECT_EQ(item().standing(), LoginItem::Standing::current);
        EXPECT_EQ(std::filesystem::status(item().entryPath()).permissions(),
                  std::filesystem::perms(0640));
    }
}

TEST_F(LoginItemStandingTest, UpdatingLeavesEveryOtherEntryAsItIs) {
    // A hidden entry, one turned off, one naming another installation and a wrapped command are
    // never rewritten. An entry already current is not rewritten either, even with a line the
    // program did not write.
    for (const auto& text : {
             entry("\"" + gone.string() + "\"", "Hidden=true\n"),
             entry("\"" + gone.string() + "\"", "X-GNOME-Autostart-enabled=false\n"),
             entry("\"" + other.string() + "\""),
             entry("env LANG=C \"" + gone.string() + "\""),
             item().entryText() + "# kept\n",
         }) {
        SCOPED_TRACE(text);
        writeFile(item().entryPath(), text);
        item().update(remembered());
        EXPECT_EQ(readFile(item().entryPath()), text);
    }
    std::filesystem::remove(item().entryPath());
    // Unlike registerItem, update writes no entry where none exists.
    item().update();
    EXPECT_FALSE(std::filesystem::exists(item().entryPath()));
}

} // namespace
} // namespace stowlark::test
