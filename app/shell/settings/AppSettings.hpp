#pragma once

#include <string_view>

class QSettings;

namespace stowlark {

/// BoolSetting is one yes-or-no user setting: its key and its value when the key is absent.
struct BoolSetting {
    std::string_view key;
    bool defaultValue;
};

/// AppSettings is the table of the application's user settings, kept with QSettings.
struct AppSettings {
    AppSettings() = delete;

    /// crashReporting is the opt-in to crash reports; off until the user turns it on.
    static const BoolSetting crashReporting;
    /// usageTelemetry is the opt-in to usage counts; off until the user turns it on.
    static const BoolSetting usageTelemetry;

    /// read is the stored value of the setting, or its default when the key is absent.
    static bool read(const QSettings& settings, const BoolSetting& setting);

    /// write stores the value and writes it out at once, so that the next start sees it.
    static void write(QSettings& settings, const BoolSetting& setting, bool value);
};

} // namespace stowlark
