/*
 * Checks that writing one setting under a zero umask still leaves the settings file and both
 * folders created for it owner-only, and that the value reads back.
 */
#include "app/model/AppSettings.hpp"

#include "tests/support/FileModes.hpp"
#include "tests/support/TestSupport.hpp"

#include <QSettings>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(AppSettingsTest, TheSettingsFileAndItsFolderAreOwnerOnlyWhateverTheUmask) {
    const test::TemporaryFolder folder;
    const auto file = folder / "config" / "Stowlark" / "settings.ini";
    {
        // With umask zero, any owner-only mode must come from AppSettings itself, not from the
        // process default.
        const test::ScopedUmask open(0);
        QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
        AppSettings::write(settings, AppSettings::crashReporting, true);
    }
    EXPECT_EQ(test::modeOf(file), 0600u);
    EXPECT_EQ(test::modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(test::modeOf(folder / "config"), 0700u);
    const QSettings reread(QString::fromStdString(file.string()), QSettings::IniFormat);
    EXPECT_TRUE(AppSettings::read(reread, AppSettings::crashReporting));
}

} // namespace
} // namespace stowlark
