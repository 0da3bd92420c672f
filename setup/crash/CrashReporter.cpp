/*
 * Ties the opt-in setting to the process-wide crash handlers and manages the report files they
 * leave behind. install hands the folder to CrashHandlers and keeps the returned installation in
 * an atomic pointer. discardPendingReports disarms that installation after clearing the opt-in.
 * pendingReports lists the folder's .txt entries in name order, and submitPendingReports reads
 * each one, passes it to the caller's send and deletes it only once send returns. rawValue,
 * fromRawValue and allCases map Activity to and from its case names.
 */
#include "setup/crash/CrashReporter.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/system/PrivateFolders.hpp"
#include "setup/crash/CrashHandlers.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace stowlark {

namespace {

// Lists each Activity in declaration order. fromRawValue searches this array and allCases returns
// it, so a new case must be added here as well as in rawValue.
constexpr std::array activities = {
    CrashReporter::Activity::idle,       CrashReporter::Activity::backup,
    CrashReporter::Activity::restore,    CrashReporter::Activity::verification,
    CrashReporter::Activity::drill,      CrashReporter::Activity::browsing,
    CrashReporter::Activity::onboarding,
};

// Reports are a few kilobytes; a far larger file in the folder is not one to hand over.
constexpr std::uintmax_t largestReport = 16 * 1024 * 1024;

} // namespace

CrashReporter::CrashReporter(std::filesystem::path directory, bool isEnabled)
    : directory_(std::move(directory)), isEnabled_(isEnabled) {}

void CrashReporter::setActivity(Activity activity) {
    CrashHandlers::setActivity(activity);
}

void CrashReporter::install() {
    if (!isEnabled()) {
        return;
    }
    tryCreatePrivateFolders(directory_);
    try {
        // Keeping the pointer lets discardPendingReports disarm these handlers later.
        installation_.store(&CrashHandlers::install(directory_));
    } catch (const std::exception&) {
        // A report that cannot be prepared (no memory, no random identifier) is not
        // installed; the process then ends on a crash as it would without the reporter.
    }
}

std::vector<std::filesystem::path> CrashReporter::pendingReports() const {
    std::vector<std::filesystem::path> reports;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory_, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // Partial files left by an interrupted write have the extension .partial, so they are not
        // listed.
        if (entries->path().extension() == ".txt") {
            reports.push_back(entries->path());
        }
    }
    // A listing that fails part way returns nothing rather than a partial list.
    if (error) {
        return {};
    }
    std::sort(reports.begin(), reports.end(), [](const auto& left, const auto& right) {
        return left.filename().native() < right.filename().native();
    });
    return reports;
}

void CrashReporter::discardPendingReports() {
    // Cleared before anything is deleted, so isEnabled, and with it install and
    // submitPendingReports, treat the reporter as off from here on.
    isEnabled_.store(false);
    if (auto* installation = installation_.load()) {
        installation->disarm();
    }
    for (const auto& report : pendingReports()) {
        std::error_code ignored;
        // remove_all also deletes a directory whose name ends in .txt.
        std::filesystem::remove_all(report, ignored);
    }
}

int CrashReporter::submitPendingReports(const std::optional<std::string>& /*endpoint*/,
                                        const Send& send) const {
    if (!isEnabled()) {
        return 0;
    }
    int handedOver = 0;
    for (const auto& report : pendingReports()) {
        std::string bytes;
        try {
            // The read is limited to largestReport bytes.
            bytes = readWholeFile(report, largestReport);
        } catch (const std::exception&) {
            continue;
        }
        if (!send) {
            continue;
        }
        try {
            send(bytes);
        } catch (...) {
            continue;
        }
        // The report is deleted only after send has returned. A failed removal is ignored, yet the
        // report still counts as handed over, so it may be sent again on a later call.
        std::error_code ignored;
        std::filesystem::remove(report, ignored);
        ++handedOver;
    }
    return handedOver;
}

std::string_view rawValue(CrashReporter::Activity activity) noexcept {
    switch (activity) {
    case CrashReporter::Activity::idle:
        return "idle";
    case CrashReporter::Activity::backup:
        return "backup";
    case CrashReporter::Activity::restore:
        return "restore";
    case CrashReporter::Activity::verification:
        return "verification";
    case CrashReporter::Activity::drill:
        return "drill";
    case CrashReporter::Activity::browsing:
        return "browsing";
    case CrashReporter::Activity::onboarding:
        return "onboarding";
    }
    // Reached only for a value outside the listed cases, which gets an empty name.
    return {};
}

template <>
std::optional<CrashReporter::Activity>
fromRawValue<CrashReporter::Activity>(std::string_view text) {
    // A linear, exact and case-sensitive comparison against each case name.
    for (const auto activity : activities) {
        if (rawValue(activity) == text) {
            return activity;
        }
    }
    return std::nullopt;
}

template <> std::span<const CrashReporter::Activity> allCases<CrashReporter::Activity>() {
    return activities;
}

} // namespace stowlark
