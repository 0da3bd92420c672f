#pragma once

#include "setup/crash/CrashReportWriter.hpp"
#include "setup/crash/CrashReporter.hpp"

#include <atomic>
#include <filesystem>

namespace stowlark {

/// CrashInstallation is one installed reporter's prepared report; it lives until the
/// process ends, since a handler may reach it at any moment.
class CrashInstallation {
public:
    CrashInstallation(const std::filesystem::path& directory, std::string identifier);

    /// disarm makes the handlers write no report for this installation.
    void disarm() { armed_.store(false); }
    bool isArmed() const { return armed_.load(); }

    CrashReportWriter& writer() { return writer_; }

private:
    CrashReportWriter writer_;
    std::atomic<bool> armed_{true};
};

/// CrashHandlers are the process-wide fatal-signal and terminate handlers. The handlers
/// read only what was prepared before the crash, write at most one report per process, set
/// the signal's default action back and raise it again, so that the process ends by the
/// signal that struck it.
struct CrashHandlers {
    CrashHandlers() = delete;

    /// install prepares a report into `directory`, makes it the one the handlers write and
    /// installs the handlers (again); the installation stays for the rest of the process.
    static CrashInstallation& install(const std::filesystem::path& directory);

    /// setActivity replaces the activity that the next report names; lock-free, so that a
    /// handler may read it.
    static void setActivity(CrashReporter::Activity activity);

    /// signalName is "SIGSEGV" and the like for the handled signals, else nothing.
    static const char* signalName(int signal) noexcept;
};

} // namespace stowlark
