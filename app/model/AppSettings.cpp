/*
 * Reads and writes the application's user settings through QSettings, with one read and one write
 * overload for each kind of setting, picked by the setting's type and keyed by its key. Every
 * write goes through store, which makes the folder first, writes and syncs at once, and then
 * limits the file to its owner. A TimesSetting is kept as a list of "time text" entries. read
 * drops entries it cannot parse and holdsUnreadable reports them, while write keeps only the
 * newest timesKept.
 */
#include "app/model/AppSettings.hpp"

#include "core/system/PrivateFolders.hpp"
#include "setup/crash/CrashReporter.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace stowlark {

namespace {

// A string_view need not end in a null, so the conversion takes the pointer and the size rather
// than a C string.
QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

bool store(QSettings& settings, std::string_view key, const QVariant& value) {
    // Qt makes the file and its folder as the file-creation mask allows; they are the
    // user's alone.
    const auto file = std::filesystem::path(QFile::encodeName(settings.fileName()).toStdString());
    // The folder is made before sync, so that sync has somewhere to write the file.
    tryCreatePrivateFolders(file.parent_path());
    settings.setValue(keyText(key), value);
    settings.sync();
    // Permissions are set after sync, because the file may exist only from then on.
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The status reflects the sync just done, so false means this value did not reach the file.
    return settings.status() == QSettings::NoError;
}

// timeEntry reads one entry of a TimesSetting: the time in RFC 3339, a space, and the text,
// which may hold anything; nothing when the entry cannot be read.
std::optional<std::pair<std::string, Date>> timeEntry(const QString& entry) {
    const auto text = entry.toStdString();
    // Only the first space splits the entry, so the text keeps any spaces of its own: "<time> a b"
    // gives the text "a b".
    const auto space = text.find(' ');
    if (space == std::string::npos) {
        return std::nullopt;
    }
    const auto time = parseInternetDateTime(std::string_view(text).substr(0, space), true);
    if (!time) {
        return std::nullopt;
    }
    return std::pair(text.substr(space + 1), *time);
}

} // namespace

const BoolSetting AppSettings::crashReporting{CrashReporter::optInKey, false};
const BoolSetting AppSettings::usageTelemetry{UsageTelemetry::optInKey, false};
const TextListSetting AppSettings::loginItemWrittenFor{"login-item-written-for"};
const TimesSetting AppSettings::notificationsPosted{"notifications-posted"};
const TextListSetting AppSettings::awaitingFolders{"destinations-awaiting-folders"};

// An empty path gives the application's default QSettings location. Any other path is read as an
// INI file.
std::unique_ptr<QSettings> AppSettings::open(const QString& file) {
    if (file.isEmpty()) {
        return std::make_unique<QSettings>();
    }
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

bool AppSettings::read(const QSettings& settings, const BoolSetting& setting) {
    return settings.value(keyText(setting.key), setting.defaultValue).toBool();
}

std::vector<std::string> AppSettings::read(const QSettings& settings,
                                           const TextListSetting& setting) {
    std::vector<std::string> texts;
    // An absent key gives an empty list, and so an empty vector.
    for (const QString& text : settings.value(keyText(setting.key)).toStringList()) {
        texts.push_back(text.toStdString());
    }
    return texts;
}

std::map<std::string, Date> AppSettings::read(const QSettings& settings,
                                              const TimesSetting& setting) {
    std::map<std::string, Date> times;
    for (const QString& entry : settings.value(keyText(setting.key)).toStringList()) {
        if (auto time = timeEntry(entry)) {
            // When the same text appears twice, the later entry in the list replaces the earlier
            // one.
            times.insert_or_assign(std::move(time->first), time->second);
        }
    }
    return times;
}

bool AppSettings::holdsUnreadable(const QSettings& settings, const TimesSetting& setting) {
    const auto entries = settings.value(keyText(setting.key)).toStringList();
    // The same parse as read is used, so this is true exactly when read would drop an entry.
    return std::ranges::any_of(entries, [](const QString& entry) { return !timeEntry(entry); });
}

bool AppSettings::write(QSettings& settings, const BoolSetting& setting, bool value) {
    return store(settings, setting.key, value);
}

bool AppSettings::write(QSettings& settings, const TextListSetting& setting,
                        const std::vector<std::string>& value) {
    QStringList texts;
    for (const std::string& text : value) {
        texts << QString::fromStdString(text);
    }
    return store(settings, setting.key, texts);
}

bool AppSettings::write(QSettings& settings, const TimesSetting& setting,
                        const std::map<std::string, Date>& value) {
    // Pointers to the map's keys avoid copying the texts. They stay valid because value outlives
    // this call.
    std::vector<std::pair<Date, const std::string*>> newest;
    for (const auto& [text, time] : value) {
        newest.emplace_back(time, &text);
    }
    // Sorting newest first means the cut below drops the oldest: 250 entries with timesKept 200
    // lose the 50 oldest.
    std::ranges::sort(newest, std::greater{}, [](const auto& entry) { return entry.first; });
    if (newest.size() > timesKept) {
        newest.resize(timesKept);
    }
    QStringList entries;
    for (const auto& [time, text] : newest) {
        // Each entry has the layout that timeEntry parses back: the formatted time, one space,
        // then the text.
        entries << QString::fromStdString(formatInternetDateTime(time) + " " + *text);
    }
    return store(settings, setting.key, entries);
}

} // namespace stowlark
