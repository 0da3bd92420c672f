#include "setup/diagnostics/UsageTelemetry.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/system/PrivateFolders.hpp"
#include "core/system/StowlarkKit.hpp"

#include <ctime>
#include <limits>
#include <system_error>

namespace stowlark {

namespace {

// The file holds at most one short entry per event; anything far larger is not ours.
constexpr std::uintmax_t largestFile = 64 * 1024;

// The counts file is an ordinary file of the user's.
constexpr mode_t fileMode = 0600;

// loadCounts reads the file's object of event names and whole counts; a missing, unreadable
// or damaged file, or any value that is not a signed 64-bit integer, gives no counts. Names
// that are not events are dropped.
UsageTelemetry::Counts loadCounts(const std::filesystem::path& path) {
    Json document;
    try {
        document = Json::parse(readWholeFile(path, largestFile));
    } catch (const std::exception&) {
        return {};
    }
    if (!document.is_object()) {
        return {};
    }
    UsageTelemetry::Counts counts;
    for (const auto& [name, value] : document.items()) {
        if (!value.is_number_integer() ||
            (value.is_number_unsigned() &&
             value.get<std::uint64_t>() >
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
            return {};
        }
        if (fromRawValue<UsageEvent>(name)) {
            counts[name] = value.get<std::int64_t>();
        }
    }
    return counts;
}

std::string monthOf(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char month[16];
    std::strftime(month, sizeof month, "%Y-%m", &local);
    return month;
}

} // namespace

UsageTelemetry::UsageTelemetry(std::filesystem::path storageURL, bool isEnabled,
                               std::shared_ptr<ClockProviding> clock)
    : storageURL_(std::move(storageURL)), clock_(std::move(clock)), isEnabled_(isEnabled) {
    if (isEnabled_) {
        counts_ = loadCounts(storageURL_);
    }
}

bool UsageTelemetry::isEnabled() const {
    std::lock_guard guard(lock_);
    return isEnabled_;
}

void UsageTelemetry::record(UsageEvent event) {
    {
        std::lock_guard guard(lock_);
        if (!isEnabled_) {
            return;
        }
        auto& count = counts_[std::string(rawValue(event))];
        // A count read from the file may already stand at the largest value.
        if (count < std::numeric_limits<std::int64_t>::max()) {
            ++count;
        }
    }
    save();
}

void UsageTelemetry::save() {
    std::lock_guard fileGuard(fileLock_);
    Counts copy;
    {
        std::lock_guard guard(lock_);
        if (!isEnabled_) {
            return;
        }
        copy = counts_;
    }
    tryCreatePrivateFolders(storageURL_.parent_path());
    try {
        writeFileAtomically(storageURL_, Json(copy).dump(), fileMode);
    } catch (const std::exception&) {
    }
}

UsageTelemetry::Counts UsageTelemetry::currentCounts() const {
    std::lock_guard guard(lock_);
    return counts_;
}

std::optional<UsageTelemetry::Payload> UsageTelemetry::payload() const {
    Counts copy;
    {
        std::lock_guard guard(lock_);
        if (!isEnabled_) {
            return std::nullopt;
        }
        copy = counts_;
    }
    if (copy.empty()) {
        return std::nullopt;
    }
    return Payload{monthOf(clock_->now()), std::string(StowlarkKit::version), std::move(copy)};
}

void UsageTelemetry::reset() {
    std::lock_guard fileGuard(fileLock_);
    {
        std::lock_guard guard(lock_);
        isEnabled_ = false;
        counts_.clear();
    }
    std::error_code ignored;
    std::filesystem::remove(storageURL_, ignored);
}

void to_json(nlohmann::ordered_json& out, const UsageTelemetry::Payload& payload) {
    out = nlohmann::ordered_json::object();
    out["month"] = payload.month;
    out["appVersion"] = payload.appVersion;
    out["counts"] = payload.counts;
}

void from_json(const Json& in, UsageTelemetry::Payload& payload) {
    payload.month = json::string(in, "month");
    payload.appVersion = json::string(in, "appVersion");
    const auto& counts = json::object(json::member(in, "counts"));
    payload.counts.clear();
    for (const auto& [name, value] : counts.items()) {
        payload.counts[name] = json::integer(value);
    }
}

} // namespace stowlark
