#pragma once

#include <QWidget>

class QSettings;
class QTabWidget;

namespace stowlark {

class CrashReporter;
class UsageTelemetry;
class PrivacySettings;

/// SettingsView is the settings window's content once the application is running: a tab view
/// of a fixed size, centred, whose one tab is Privacy.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    /// SettingsView borrows the settings and the recorders, which outlive it.
    SettingsView(QSettings& settings, CrashReporter& crashReporter, UsageTelemetry& telemetry,
                 QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    PrivacySettings* privacy() const { return privacy_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawTabIcons();

    QTabWidget* tabs_;
    PrivacySettings* privacy_;
};

} // namespace stowlark
