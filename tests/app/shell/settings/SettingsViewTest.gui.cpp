/*
 * Exercises SettingsView and its privacy tab against a QSettings INI file, and a crash reporter
 * and usage recorder kept in a temporary folder. A test may store opt-ins first and then call
 * launch, which builds the recorders from the stored values and the view on top of them. The order
 * of those two steps therefore sets the starting state. Clicking a switch must store the choice at
 * once and tell the matching recorder, which deletes its collected data when turned off. The last
 * two tests check layout and the tab symbol's colour in light and dark palettes.
 */
#include "app/shell/settings/SettingsView.hpp"

#include "app/model/AppSettings.hpp"
#include "app/shell/settings/PrivacySettings.hpp"
#include "core/system/Clock.hpp"
#include "setup/crash/CrashReporter.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/qt/Screenshots.hpp"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

class SettingsViewTest : public ::testing::Test {
protected:
    // The recorders as the application builds them at start, told the stored opt-ins.
    void launch() {
        crashReporter = std::make_unique<CrashReporter>(
            folder / "CrashReports", AppSettings::read(settings, AppSettings::crashReporting));
        telemetry = std::make_unique<UsageTelemetry>(
            folder / "usage.json", AppSettings::read(settings, AppSettings::usageTelemetry),
            std::make_shared<SystemClock>());
        view = std::make_unique<SettingsView>(settings, *crashReporter, *telemetry);
    }

    // Valid only after launch, since view is null until then.
    PrivacySettings& privacy() const { return *view->privacy(); }

    test::TemporaryFolder folder;
    // An INI file inside the temporary folder, so each test starts with no stored keys.
    QSettings settings{QString::fromStdString((folder / "settings.ini").string()),
                       QSettings::IniFormat};
    std::unique_ptr<CrashReporter> crashReporter;
    std::unique_ptr<UsageTelemetry> telemetry;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, OnFirstLaunchBothSwitchesAreOffAndNothingIsStored) {
    launch();
    view->show();
    EXPECT_FALSE(privacy().crashReportingSwitch()->isChecked());
    EXPECT_FALSE(privacy().usageTelemetrySwitch()->isChecked());
    // Reading the defaults must not write them: settings stays empty until a switch is clicked.
    EXPECT_TRUE(settings.allKeys().isEmpty());

    ASSERT_EQ(view->tabs()->count(), 1);
    EXPECT_EQ(view->tabs()->tabText(0), "Privacy");
    EXPECT_FALSE(view->tabs()->tabIcon(0).isNull());
    // The tab widget has a fixed size, and the screenshot test requires all texts to fit it
    // without scrolling.
    EXPECT_EQ(view->tabs()->size(), QSize(520, 380));
}

TEST_F(SettingsViewTest, TheSwitchesShowWhatIsStored) {
    AppSettings::write(settings, AppSettings::crashReporting, true);
    launch();
    EXPECT_TRUE(privacy().crashReportingSwitch()->isChecked());
    EXPECT_FALSE(privacy().usageTelemetrySwitch()->isChecked());
}

TEST_F(SettingsViewTest, UsageCountsTurnedOnCountNothingUntilTheNextLaunch) {
    launch();
    // The recorder was built with the opt-in off, and the click only stores the choice, so
    // counting starts with the next launch.
    privacy().usageTelemetrySwitch()->click();
    EXPECT_TRUE(AppSettings::read(settings, AppSettings::usageTelemetry));
    // A second QSettings reading the same file shows the value reached the file, not only the
    // first object's cache.
    EXPECT_EQ(QSettings(settings.fileName(), QSettings::IniFormat)
                  .value(QString::fromUtf8(UsageTelemetry::optInKey.data()))
                  .toBool(),
              true)
        << "written out at once";
    telemetry->record(UsageEvent::backupCompleted);
    EXPECT_TRUE(telemetry->currentCounts().empty());
    EXPECT_FALSE(fs::exists(folder / "usage.json"));
}

TEST_F(SettingsViewTest, TurningUsageCountsOffDeletesWhatWasCollected) {
    AppSettings::write(settings, AppSettings::usageTelemetry, true);
    launch();
    telemetry->record(UsageEvent::backupCompleted);
    ASSERT_TRUE(fs::exists(folder / "usage.json"));

    privacy().usageTelemetrySwitch()->click();
    EXPECT_FALSE(AppSettings::read(settings, AppSettings::usageTelemetry));
    // Turning off stores the key as false rather than removing it.
    EXPECT_TRUE(settings.contains(QString::fromUtf8(UsageTelemetry::optInKey.data())));
    EXPECT_FALSE(fs::exists(folder / "usage.json"));
    EXPECT_TRUE(telemetry->currentCounts().empty());
}

TEST_F(SettingsViewTest, TurningCrashReportsOffDeletesThePendingReports) {
    AppSettings::write(settings, AppSettings::crashReporting, true);
    launch();
    // The report is written after launch, so pendingReports must read the folder when asked.
    fs::create_directories(folder / "CrashReports");
    std::ofstream(folder / "CrashReports" / "A.txt") << "report";
    ASSERT_EQ(crashReporter->pendingReports().size(), 1u);

    privacy().crashReportingSwitch()->click();
    EXPECT_FALSE(AppSettings::read(settings, AppSettings::crashReporting));
    EXPECT_TRUE(crashReporter->pendingReports().empty());
    EXPECT_FALSE(crashReporter->isEnabled());
    // The usage counts are left alone.
    EXPECT_FALSE(settings.contains(QString::fromUtf8(UsageTelemetry::optInKey.data())));
}

TEST_F(SettingsViewTest, TurningCrashReportsOnKeepsThePendingReports) {
    launch();
    fs::create_directories(folder / "CrashReports");
    std::ofstream(folder / "CrashReports" / "A.txt") << "report";
    // The click goes from off to on, so the pending report is kept.
    privacy().crashReportingSwitch()->click();
    EXPECT_TRUE(AppSettings::read(settings, AppSettings::crashReporting));
    EXPECT_EQ(crashReporter->pendingReports().size(), 1u);
}

TEST_F(SettingsViewTest, EveryTextShowsInFullInLightAndDark) {
    launch();
    EXPECT_TRUE(test::writeScreenshots("settings-privacy", [this] {
        // Builds and returns a separate window from the same settings and recorders. The checks
        // inside run whenever writeScreenshots calls it.
        auto* window = new SettingsView(settings, *crashReporter, *telemetry);
        window->setWindowTitle(QStringLiteral("Settings"));
        window->show();
        QApplication::processEvents();
        // Each wrapping text gets at least the height its width needs, and all of them fit
        // the fixed tab without scrolling.
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        const auto* scroll = window->privacy()->findChild<QScrollArea*>();
        // A maximum of zero means the content fits with no scroll range.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        return window;
    }));
}

TEST_F(SettingsViewTest, TheTabSymbolFollowsThePaletteFromLightToDark) {
    launch();
    view->show();
    // Returns the colour of the first fully opaque pixel of the tab icon, or the rgb of
    // transparent if no pixel is opaque.
    const auto symbolColour = [this] {
        const QImage image = view->tabs()->tabIcon(0).pixmap(32, 32).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() == 255) {
                    return image.pixelColor(x, y).rgb();
                }
            }
        }
        return QColor(Qt::transparent).rgb();
    };
    EXPECT_EQ(symbolColour(), test::lightPalette().color(QPalette::WindowText).rgb());
    // processEvents delivers the palette change so that the icon is redrawn before it is sampled
    // again.
    QApplication::setPalette(test::darkPalette());
    QApplication::processEvents();
    EXPECT_EQ(symbolColour(), test::darkPalette().color(QPalette::WindowText).rgb());
    // Restores the light palette so later tests in the same process start from it.
    QApplication::setPalette(test::lightPalette());
}

} // namespace
} // namespace stowlark
