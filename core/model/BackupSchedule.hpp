#pragma once

#include "core/model/JsonCoding.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace stowlark {

/// BackupSchedule says when a source set is backed up on its own.
class BackupSchedule {
public:
    struct Manual {
        bool operator==(const Manual&) const = default;
    };
    struct Hourly {
        bool operator==(const Hourly&) const = default;
    };
    /// Daily is a time of day; hour and minute are held as given, without range limits.
    struct Daily {
        std::int64_t hour = 0;
        std::int64_t minute = 0;
        bool operator==(const Daily&) const = default;
    };
    struct OnDestinationConnect {
        bool operator==(const OnDestinationConnect&) const = default;
    };

    using Value = std::variant<Manual, Hourly, Daily, OnDestinationConnect>;

    /// BackupSchedule() is manual, a placeholder for decoding.
    BackupSchedule() = default;

    static BackupSchedule manual() { return BackupSchedule(Manual{}); }
    static BackupSchedule hourly() { return BackupSchedule(Hourly{}); }
    static BackupSchedule daily(std::int64_t hour, std::int64_t minute) {
        return BackupSchedule(Daily{hour, minute});
    }
    static BackupSchedule onDestinationConnect() { return BackupSchedule(OnDestinationConnect{}); }

    template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
    const Value& value() const { return value_; }

    /// displayName is the schedule as people read it, such as "Daily at 07:05".
    std::string displayName() const;

    /// isAutomatic is false only for a manual schedule.
    bool isAutomatic() const { return !is<Manual>(); }

    bool operator==(const BackupSchedule&) const = default;

private:
    explicit BackupSchedule(Value value) : value_(value) {}

    Value value_;
};

void to_json(Json& out, const BackupSchedule& schedule);
void from_json(const Json& in, BackupSchedule& schedule);

} // namespace stowlark
