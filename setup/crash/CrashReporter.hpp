#pragma once

#include "core/model/RawValue.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

class CrashInstallation;

/// CrashReporter is the opt-in crash recorder. Installed, it makes the process's fatal
/// signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) and uncaught C++ exceptions
/// leave one report file in its folder before the process ends as it would have without
/// it. It also lists and deletes the waiting reports. Reports stay on this computer.
class CrashReporter {
public:
    /// Activity is what the application says it is doing, named in the next report.
    enum class Activity { idle, backup, restore, verification, drill, browsing, onboarding };

    /// optInKey is the settings key of the opt-in; off when absent.
    static constexpr std::string_view optInKey = "crash-reporting-enabled";

    /// Send hands over the bytes of one report; it throws when it fails.
    using Send = std::function<void(const std::string& report)>;

    /// CrashReporter keeps its folder and whether the user had opted in; it touches
    /// neither the disk nor the process's handlers.
    CrashReporter(std::filesystem::path directory, bool isEnabled);
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    /// isEnabled is the opt-in the reporter was made with, until discardPendingReports.
    bool isEnabled() const { return isEnabled_.load(); }

    /// setActivity replaces the process-wide activity that the next report names.
    static void setActivity(Activity activity);

    /// install, when enabled, creates the folder (a failure is ignored), prepares a report
    /// and makes this reporter's folder the one the handlers write into, replacing any
    /// earlier handlers. Call it from the main thread: the alternate stack on which the
    /// handlers run is that thread's. Never fails.
    void install();

    /// pendingReports is every entry of the folder whose extension is exactly "txt",
    /// ordered by name; empty when the folder cannot be listed.
    std::vector<std::filesystem::path> pendingReports() const;

    /// discardPendingReports is what turning the opt-in off does: from now on this
    /// reporter records nothing in this process (its handlers, if installed, write no
    /// report), and every pending report is deleted; failures are ignored.
    void discardPendingReports();

    /// submitPendingReports hands each pending report, in order, to `send` and deletes
    /// those it took; returns how many it took. An unreadable file, a missing `send` or a
    /// failed one leaves the file. Nothing governs `endpoint` yet. 0 when not enabled.
    int submitPendingReports(const std::optional<std::string>& endpoint, const Send& send) const;

private:
    std::filesystem::path directory_;
    std::atomic<bool> isEnabled_;
    std::atomic<CrashInstallation*> installation_{nullptr};
};

/// rawValue is the activity's case name, such as "restore". Safe in a signal handler.
std::string_view rawValue(CrashReporter::Activity activity) noexcept;

template <>
std::optional<CrashReporter::Activity> fromRawValue<CrashReporter::Activity>(std::string_view text);
template <> std::span<const CrashReporter::Activity> allCases<CrashReporter::Activity>();

} // namespace stowlark
