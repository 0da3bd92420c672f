#pragma once

#include <QWidget>

class QCheckBox;
class QSettings;

namespace stowlark {

class CrashReporter;
class UsageTelemetry;

/// PrivacySettings is the Privacy tab: the two opt-ins, crash reports and usage counts, each
/// a switch over its stored setting. Turning one on takes effect at the next start; turning
/// one off also discards at once what was collected.
class PrivacySettings : public QWidget {
    Q_OBJECT

public:
    /// PrivacySettings borrows the settings and the application's two recorders, which
    /// outlive it.
    PrivacySettings(QSettings& settings, CrashReporter& crashReporter, UsageTelemetry& telemetry,
                    QWidget* parent = nullptr);

    QCheckBox* crashReportingSwitch() const { return crashReportingSwitch_; }
    QCheckBox* usageTelemetrySwitch() const { return usageTelemetrySwitch_; }

private:
    QCheckBox* crashReportingSwitch_;
    QCheckBox* usageTelemetrySwitch_;
};

} // namespace stowlark
