/*
 * Reads and writes yes-or-no settings in QSettings, and writes each change to disk at once, with
 * the settings file restricted to its owner.
 */
#include "app/shell/settings/AppSettings.hpp"

#include "core/system/PrivateFolders.hpp"
#include "setup/crash/CrashReporter.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"

#include <QFile>
#include <QSettings>
#include <QString>

#include <filesystem>

namespace stowlark {

namespace {

QString keyText(const BoolSetting& setting) {
    return QString::fromUtf8(setting.key.data(), static_cast<qsizetype>(setting.key.size()));
}

} // namespace

const BoolSetting AppSettings::crashReporting{CrashReporter::optInKey, false};
const BoolSetting AppSettings::usageTelemetry{UsageTelemetry::optInKey, false};

bool AppSettings::read(const QSettings& settings, const BoolSetting& setting) {
    // An absent key yields the setting's default; a stored value is converted with toBool.
    return settings.value(keyText(setting), setting.defaultValue).toBool();
}

void AppSettings::write(QSettings& settings, const BoolSetting& setting, bool value) {
    // Qt makes the file and its folder as the file-creation mask allows; they are the
    // user's alone.
    const auto file = std::filesystem::path(QFile::encodeName(settings.fileName()).toStdString());
    // Making the folder first means Qt finds it already there rather than creating it itself.
    tryCreatePrivateFolders(file.parent_path());
    settings.setValue(keyText(setting), value);
    settings.sync();
    // The permissions are set after sync, since the file may not exist until sync writes it.
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace stowlark
