/*
 * Checks how StowlarkPaths and UserFolders derive folders from an environment built by
 * fixedEnvironment. The support folder comes from STOWLARK_SUPPORT_DIR, else from an absolute
 * XDG_DATA_HOME, else from HOME. The cache, configuration, database and log paths follow it, and
 * the desktop comes from user-dirs.dirs. One test changes the real process environment to show
 * that the calls read it afresh each time.
 */
#include "core/system/StowlarkPaths.hpp"
#include "core/system/UserFolders.hpp"
#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

TEST(StowlarkPathsTest, SupportAndCacheFoldersFollowTheOverrideAndTheXdgVariables) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> environment;
        fs::path support;
        fs::path cache;
    } cases[] = {
        {"defaults under home",
         {{"HOME", "/home/ann"}},
         "/home/ann/.local/share/Stowlark",
         "/home/ann/.cache/Stowlark"},
        {"XDG folders",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}},
         "/d/Stowlark",
         "/c/Stowlark"},
        {"relative XDG folders are ignored",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "d"}, {"XDG_CACHE_HOME", "c"}},
         "/home/ann/.local/share/Stowlark",
         "/home/ann/.cache/Stowlark"},
        {"empty XDG folders are ignored",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}},
         "/home/ann/.local/share/Stowlark",
         "/home/ann/.cache/Stowlark"},
        {"override wins over XDG",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/d"}, {"STOWLARK_SUPPORT_DIR", "/tmp/x"}},
         "/tmp/x",
         "/tmp/x/Cache"},
        {"relative override is used unchanged",
         {{"STOWLARK_SUPPORT_DIR", "rel/dir"}},
         "rel/dir",
         "rel/dir/Cache"},
        {"empty override counts as not set",
         {{"HOME", "/home/ann"}, {"STOWLARK_SUPPORT_DIR", ""}},
         "/home/ann/.local/share/Stowlark",
         "/home/ann/.cache/Stowlark"},
    };
    // Relative or empty XDG values fall back to HOME, while the override is used even when
    // relative, and an empty override counts as unset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto environment = fixedEnvironment(c.environment);
        EXPECT_EQ(StowlarkPaths::applicationSupport(environment), c.support);
        // Under the override the cache moves inside the support folder as Cache instead of
        // following XDG_CACHE_HOME.
        EXPECT_EQ(StowlarkPaths::cacheDirectory(environment), c.cache);
        // In every case the configuration, database and log paths sit directly in the support
        // folder.
        EXPECT_EQ(StowlarkPaths::configurationFile(environment), c.support / "repositories.json");
        EXPECT_EQ(StowlarkPaths::databaseFile(environment), c.support / "history.sqlite");
        EXPECT_EQ(StowlarkPaths::logDirectory(environment), c.support / "Logs");
    }
}

TEST(StowlarkPathsTest, ReadsTheProcessEnvironmentAnewAtEachCall) {
    const char* key = StowlarkPaths::containerOverrideKey.data();
    // This changes the real process environment; unsetenv at the end keeps the override away from
    // later tests.
    ASSERT_EQ(setenv(key, "/tmp/first", 1), 0);
    EXPECT_EQ(StowlarkPaths::configurationFile(), fs::path("/tmp/first/repositories.json"));
    ASSERT_EQ(setenv(key, "/tmp/second", 1), 0);
    EXPECT_EQ(StowlarkPaths::cacheDirectory(), fs::path("/tmp/second/Cache"));
    unsetenv(key);
    // With the override gone the folder depends on the machine's HOME, so only its name is
    // checked.
    EXPECT_EQ(StowlarkPaths::applicationSupport().filename(), "Stowlark");
}

TEST(UserFoldersTest, DesktopComesFromUserDirsElseHomeDesktop) {
    struct Case {
        const char* label;
        std::string userDirs;
        fs::path desktop; // relative to the home folder unless absolute
    } cases[] = {
        {"no file", "", "Desktop"},
        {"home-relative", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Schreibtisch"},
        {"absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
        {"escaped quote and blanks", "  XDG_DESKTOP_DIR = \"$HOME/My \\\"Desk\\\"\"\n",
         "My \"Desk\""},
        {"later line wins", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/b"},
        {"other entries and bad values ignored",
         "XDG_DOWNLOAD_DIR=\"/dl\"\nXDG_DESKTOP_DIR=\"relative\"\nXDG_DESKTOP_DIR=\"$HOMEX\"\n",
         "Desktop"},
        {"unterminated value ignored", "XDG_DESKTOP_DIR=\"/open\n", "Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TemporaryFolder home;
        // The first case writes no file, so the default Desktop under home applies.
        if (!c.userDirs.empty()) {
            test::writeFile(home / ".config/user-dirs.dirs", c.userDirs);
        }
        // Only HOME is set, so user-dirs.dirs is looked up in home's .config folder.
        const auto environment = fixedEnvironment({{"HOME", home.path().string()}});
        // An empty expectation stands for home itself, the "$HOME/" case; other relative ones are
        // joined to the temporary home.
        EXPECT_EQ(UserFolders::desktop(environment),
                  c.desktop.empty() ? home.path() : home.path() / c.desktop);
    }
}

TEST(UserFoldersTest, DesktopReadsUserDirsFromXdgConfigHome) {
    test::TemporaryFolder config;
    test::writeFile(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    // With XDG_CONFIG_HOME set, the file is read from that folder, and $HOME in it still expands
    // to HOME.
    const auto environment =
        fixedEnvironment({{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", config.path().string()}});
    EXPECT_EQ(UserFolders::desktop(environment), fs::path("/home/ann/Bureau"));
}

TEST(UserFoldersTest, TemporaryIsTmpdirElseTmp) {
    EXPECT_EQ(UserFolders::temporary(fixedEnvironment({{"TMPDIR", "/var/tmp"}})), "/var/tmp");
    // An empty TMPDIR counts as unset.
    EXPECT_EQ(UserFolders::temporary(fixedEnvironment({{"TMPDIR", ""}})), "/tmp");
    EXPECT_EQ(UserFolders::temporary(fixedEnvironment({})), "/tmp");
}

TEST(UserFoldersTest, HomeFallsBackToTheAccountWhenHomeIsUnset) {
    // Without HOME the folder comes from the account, which can only be checked to be absolute;
    // caches follows it as its .cache folder.
    const auto home = UserFolders::home(fixedEnvironment({}));
    EXPECT_TRUE(home.is_absolute());
    EXPECT_EQ(UserFolders::caches(fixedEnvironment({})), home / ".cache");
}

} // namespace
} // namespace stowlark
