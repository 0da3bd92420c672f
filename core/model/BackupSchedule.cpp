/*
 * Gives a backup schedule its readable text and codes it to and from JSON as one of four named
 * cases. Both coders go through json::encodeCase, caseName and casePayload, and the case names
 * below tie the two directions together. Only the daily case carries values in its payload, its
 * hour and minute.
 */
#include "core/model/BackupSchedule.hpp"

#include "core/model/Overloaded.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

// These names are what the JSON holds, so renaming one changes both what is written and what
// reading accepts.
constexpr std::string_view manualCase = "manual";
constexpr std::string_view hourlyCase = "hourly";
constexpr std::string_view dailyCase = "daily";
constexpr std::string_view onDestinationConnectCase = "onDestinationConnect";

} // namespace

std::string BackupSchedule::displayName() const {
    return std::visit(
        Overloaded{
            [](const Manual&) { return std::string("Manually"); },
            [](const Hourly&) { return std::string("Every hour"); },
            [](const Daily& daily) {
                // Hour and minute are padded to two digits, so hour 7 and minute 5 gives "Daily at
                // 07:05"; the values are not range-checked, so hour 25 shows as 25.
                return fmt::format("Daily at {:02d}:{:02d}", daily.hour, daily.minute);
            },
            [](const OnDestinationConnect&) { return std::string("When the disk is connected"); },
        },
        value_);
}

void to_json(Json& out, const BackupSchedule& schedule) {
    out = std::visit(Overloaded{
                         [](const BackupSchedule::Manual&) { return json::encodeCase(manualCase); },
                         [](const BackupSchedule::Hourly&) { return json::encodeCase(hourlyCase); },
                         [](const BackupSchedule::Daily& daily) {
                             Json payload = Json::object();
                             // The keys written here are the same keys that from_json reads back.
                             payload["hour"] = daily.hour;
                             payload["minute"] = daily.minute;
                             return json::encodeCase(dailyCase, std::move(payload));
                         },
                         [](const BackupSchedule::OnDestinationConnect&) {
                             return json::encodeCase(onDestinationConnectCase);
                         },
                     },
                     schedule.value());
}

void from_json(const Json& in, BackupSchedule& schedule) {
    // caseName is given all four accepted names, and the name it returns chooses the branch below.
    const auto name =
        json::caseName(in, {manualCase, hourlyCase, dailyCase, onDestinationConnectCase});
    // Even a case without values must hold an object.
    const Json& payload = json::casePayload(in, name);
    if (name == manualCase) {
        schedule = BackupSchedule::manual();
    } else if (name == hourlyCase) {
        schedule = BackupSchedule::hourly();
    } else if (name == dailyCase) {
        // The hour and minute are kept as read, with no range check here or in
        // BackupSchedule::daily.
        schedule =
            BackupSchedule::daily(json::integer(payload, "hour"), json::integer(payload, "minute"));
    } else {
        // Any name not matched above is the last accepted case, onDestinationConnect.
        schedule = BackupSchedule::onDestinationConnect();
    }
}

} // namespace stowlark
