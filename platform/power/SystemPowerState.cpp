/*
 * Reads battery and mains figures from the kernel's power-supply attribute files anew on every
 * call, and asks power-profiles-daemon for the low-power mode. Each reading lists the supply
 * folders by their type attribute and keeps only the computer's own batteries, with whatever
 * energy, charge, percentage and status each one reports. It then picks the most telling figure. A
 * read that fails, or text that is malformed, yields no value; callers turn that into an unknown
 * fraction or into external power, never into an error.
 */
#include "platform/power/SystemPowerState.hpp"

#include "platform/power/PowerProfiles.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// Attribute files in the power-supply folder are one line of text.
std::optional<std::string> readAttribute(const fs::path& supply, const char* name) {
    std::ifstream file(supply / name);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    // getline has already dropped the newline; trailing spaces and a carriage return are cut so
    // that comparisons such as type == "Battery" match.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

std::optional<long long> readNumber(const fs::path& supply, const char* name) {
    const auto text = readAttribute(supply, name);
    long long value = 0;
    // The round trip through to_string accepts only the canonical spelling: "007", "+5", "12abc"
    // and " 3" all give none, while "-5" passes.
    if (!text || text->empty() ||
        std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc{} ||
        std::to_string(value) != *text) {
        return std::nullopt;
    }
    return value;
}

struct Figures {
    long long now;
    long long full;
};

// Battery holds what one battery reports; each field is none where its files are missing or
// malformed.
struct Battery {
    std::optional<Figures> energy;
    std::optional<Figures> charge;
    std::optional<long long> capacityPercent;
    std::optional<std::string> status;
};

std::optional<Figures> figures(const fs::path& supply, const char* now, const char* full) {
    const auto nowValue = readNumber(supply, now);
    const auto fullValue = readNumber(supply, full);
    if (!nowValue || !fullValue) {
        return std::nullopt;
    }
    return Figures{*nowValue, *fullValue};
}

std::optional<double> fraction(const Figures& figures) {
    // A full of zero or less cannot be divided by, so it gives none; 30000000 over 60000000 gives
    // 0.5.
    if (figures.full < 1) {
        return std::nullopt;
    }
    return static_cast<double>(figures.now) / static_cast<double>(figures.full);
}

std::optional<double> fraction(const Battery& battery) {
    // Only the first kind present is used: energy whose full is 0 gives none without falling back
    // to charge. A capacity of 85 gives 0.85.
    if (battery.energy) {
        return fraction(*battery.energy);
    }
    if (battery.charge) {
        return fraction(*battery.charge);
    }
    if (battery.capacityPercent) {
        return static_cast<double>(*battery.capacityPercent) / 100;
    }
    return std::nullopt;
}

// Supplies are taken in name order, so that "the first battery" is BAT0 before BAT1.
std::vector<fs::path> suppliesOfType(const fs::path& folder, std::string_view type) {
    std::vector<fs::path> result;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // A supply whose type cannot be read compares unequal and is skipped; a folder that cannot
        // be listed gives an empty list.
        if (readAttribute(entry.path(), "type") == type) {
            result.push_back(entry.path());
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The computer's own batteries: a wireless mouse or headset reports its battery with the
// scope "Device", and an empty battery bay reports present as 0.
std::vector<Battery> systemBatteries(const fs::path& folder) {
    std::vector<Battery> batteries;
    for (const auto& supply : suppliesOfType(folder, "Battery")) {
        // A missing scope or present file compares unequal, so such a supply still counts as a
        // system battery.
        if (readAttribute(supply, "scope") == "Device" || readNumber(supply, "present") == 0) {
            continue;
        }
        batteries.push_back({figures(supply, "energy_now", "energy_full"),
                             figures(supply, "charge_now", "charge_full"),
                             readNumber(supply, "capacity"), readAttribute(supply, "status")});
    }
    return batteries;
}

// combined adds up the figures of every battery when each has figures of that kind; energy
// (µWh) and charge (µAh) are not mixed.
std::optional<Figures> combined(const std::vector<Battery>& batteries,
                                std::optional<Figures> Battery::*kind) {
    // A battery lacking this kind, or an overflow of either total, ends the sum with none, so a
    // partial or wrapped total is never reported.
    Figures sum{0, 0};
    for (const auto& battery : batteries) {
        const auto& figures = battery.*kind;
        if (!figures) {
            return std::nullopt;
        }
        if (__builtin_add_overflow(sum.now, figures->now, &sum.now) ||
            __builtin_add_overflow(sum.full, figures->full, &sum.full)) {
            return std::nullopt;
        }
    }
    return sum;
}

} // namespace

SystemPowerState::SystemPowerState(std::filesystem::path supplies, std::string busAddress)
    : supplies_(std::move(supplies)), busAddress_(std::move(busAddress)) {}

std::optional<double> SystemPowerState::batteryFraction() const {
    const auto batteries = systemBatteries(supplies_);
    if (batteries.empty()) {
        return std::nullopt;
    }
    if (batteries.size() > 1) {
        // A laptop with two batteries drains one after the other: the first alone may be
        // nearly empty while the pair is not.
        for (const auto kind : {&Battery::energy, &Battery::charge}) {
            if (const auto sum = combined(batteries, kind)) {
                return fraction(*sum);
            }
        }
    }
    // A single battery, or several with no kind of figure in common, is judged by the first in
    // name order.
    return fraction(batteries.front());
}

bool SystemPowerState::isPluggedIn() const {
    const auto batteries = systemBatteries(supplies_);
    if (batteries.empty()) {
        return true;
    }
    bool mainsReported = false;
    // One online mains supply is enough; a mains supply whose online file cannot be read is passed
    // over as if absent.
    for (const auto& mains : suppliesOfType(supplies_, "Mains")) {
        if (const auto online = readNumber(mains, "online")) {
            if (*online != 0) {
                return true;
            }
            mainsReported = true;
        }
    }
    if (mainsReported) {
        return false;
    }
    // With no mains figures at all, only a status of exactly "Discharging" means battery power; a
    // missing status or "Not charging" counts as plugged in.
    return std::none_of(batteries.begin(), batteries.end(),
                        [](const Battery& battery) { return battery.status == "Discharging"; });
}

bool SystemPowerState::isLowPowerMode() const {
    // No answer from the daemon compares unequal to "power-saver", so a missing daemon gives
    // false.
    return activePowerProfile(busAddress_) == "power-saver";
}

} // namespace stowlark
