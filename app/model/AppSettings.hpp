#pragma once

#include "core/system/Date.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSettings;
class QString;

namespace stowlark {

/// BoolSetting is one yes-or-no user setting: its key and its value when the key is absent.
struct BoolSetting {
    std::string_view key;
    bool defaultValue;
};

/// TextListSetting is a setting that holds a list of texts, empty when the key is absent.
struct TextListSetting {
    std::string_view key;
};

/// TimesSetting is a setting that holds a time for each of a set of texts, none when the key is
/// absent.
struct TimesSetting {
    std::string_view key;
};

/// AppSettings is the table of the application's user settings, kept with QSettings.
struct AppSettings {
    AppSettings() = delete;

    /// crashReporting is the opt-in to crash reports; off until the user turns it on.
    static const BoolSetting crashReporting;
    /// usageTelemetry is the opt-in to usage counts; off until the user turns it on.
    static const BoolSetting usageTelemetry;

    /// loginItemWrittenFor lists the installed programs whose login item has been written,
    /// so that each installation writes it once and never again after the user removed it.
    static const TextListSetting loginItemWrittenFor;

    /// notificationsPosted is when each notification key was last posted, so that what was
    /// told before a restart is not told again while the policy holds it back.
    static const TimesSetting notificationsPosted;
    /// timesKept is the most times a TimesSetting keeps: the newest.
    static constexpr std::size_t timesKept = 200;
    /// awaitingFolders lists the destinations this computer is to back up into once a first
    /// folder set is made: ones made here, connected to back up into, or given Back up here
    /// while no folder set existed. The first set lists them alone: any other destination
    /// that no set lists is kept for restoring.
    static const TextListSetting awaitingFolders;

    /// open is the settings kept in that file, or the application's own when it is empty.
    static std::unique_ptr<QSettings> open(const QString& file);

    /// read is the stored value of the setting, or its default when the key is absent.
    static bool read(const QSettings& settings, const BoolSetting& setting);
    static std::vector<std::string> read(const QSettings& settings, const TextListSetting& setting);
    /// read leaves out an entry that cannot be read.
    static std::map<std::string, Date> read(const QSettings& settings, const TimesSetting& setting);
    /// holdsUnreadable is whether the setting holds an entry that read leaves out.
    static bool holdsUnreadable(const QSettings& settings, const TimesSetting& setting);

    /// write stores the value and writes it out at once, so that the next start sees it; false
    /// when the file could not be written, and the next start will not see it.
    static bool write(QSettings& settings, const BoolSetting& setting, bool value);
    static bool write(QSettings& settings, const TextListSetting& setting,
                      const std::vector<std::string>& value);
    /// write keeps the newest timesKept times of the value.
    static bool write(QSettings& settings, const TimesSetting& setting,
                      const std::map<std::string, Date>& value);
};

} // namespace stowlark
