#include "app/shell/settings/AppSettings.hpp"

#include "setup/crash/CrashReporter.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"

#include <QSettings>
#include <QString>

namespace stowlark {

namespace {

QString keyText(const BoolSetting& setting) {
    return QString::fromUtf8(setting.key.data(), static_cast<qsizetype>(setting.key.size()));
}

} // namespace

const BoolSetting AppSettings::crashReporting{CrashReporter::optInKey, false};
const BoolSetting AppSettings::usageTelemetry{UsageTelemetry::optInKey, false};

bool AppSettings::read(const QSettings& settings, const BoolSetting& setting) {
    return settings.value(keyText(setting), setting.defaultValue).toBool();
}

void AppSettings::write(QSettings& settings, const BoolSetting& setting, bool value) {
    settings.setValue(keyText(setting), value);
    settings.sync();
}

} // namespace stowlark
