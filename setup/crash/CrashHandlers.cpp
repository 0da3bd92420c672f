#include "setup/crash/CrashHandlers.hpp"

#include "core/model/Uuid.hpp"
#include "platform/system/OperatingSystemVersion.hpp"
#include "setup/crash/CallStack.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace stowlark {

namespace {

// The handled signals, in the order their handlers are installed.
constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Room for the handlers' own frames, the unwinder and the report's buffers on the stack.
constexpr std::size_t alternateStackSize = 256 * 1024;

// How long a second crashing thread waits for the first one's report before it lets its
// own signal end the process.
constexpr int waitSteps = 1000;
constexpr long waitStepNanoseconds = 10'000'000;

/// Preparations keeps what the handlers may reach, reachable until the process ends.
struct Preparations {
    std::mutex lock;
    std::unique_ptr<CallStack> callStack;
    std::vector<std::unique_ptr<CrashInstallation>> installations;
    std::vector<std::unique_ptr<char[]>> alternateStacks;
};

Preparations& preparations() {
    // Never destroyed: a crash in a static destructor still finds it.
    static auto* kept = new Preparations;
    return *kept;
}

std::atomic<CrashInstallation*> installed{nullptr};
std::atomic<CallStack*> installedCallStack{nullptr};
std::atomic<CrashReporter::Activity> currentActivity{CrashReporter::Activity::idle};
static_assert(std::atomic<CrashReporter::Activity>::is_always_lock_free);

// The thread that writes this process's one report, and whether it has finished.
std::atomic<pid_t> reportingThread{0};
std::atomic<bool> reportFinished{false};

pid_t currentThread() noexcept {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// claimReport is true for the first thread that crashes. Another thread waits a while for
// that report, since its own signal would end the process before the file is stored; the
// first thread itself, struck again while reporting, goes straight on.
bool claimReport() noexcept {
    const pid_t self = currentThread();
    pid_t first = 0;
    if (reportingThread.compare_exchange_strong(first, self)) {
        return true;
    }
    if (first != self) {
        const timespec step{0, waitStepNanoseconds};
        for (int i = 0; i < waitSteps && !reportFinished.load(); ++i) {
            ::nanosleep(&step, nullptr);
        }
    }
    return false;
}

void writeReport(std::string_view reason) noexcept {
    auto* installation = installed.load();
    auto* callStack = installedCallStack.load();
    if (installation == nullptr || !installation->isArmed() || !claimReport()) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    installation->writer().write(reason, callStack->capture(), now.tv_sec,
                                 rawValue(currentActivity.load()));
    reportFinished.store(true);
}

void restoreDefaultAction(int signal) noexcept {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
}

void handleCrashSignal(int signal) {
    const int savedErrno = errno;
    if (const char* name = CrashHandlers::signalName(signal)) {
        writeReport(name);
    }
    // Blocked while its handler runs, the raised signal arrives, under the default
    // action, as the handler returns.
    restoreDefaultAction(signal);
    ::raise(signal);
    errno = savedErrno;
}

std::string currentExceptionType() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return {};
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? demangled.get() : type->name();
}

// handleUncaughtException runs where the exception went uncaught: with no handler to
// unwind to, the throw calls terminate before unwinding, so the call stack is the throw's.
// The exception's message is not recorded: it may name files. Without an exception in
// flight (terminate called directly, a joinable thread destroyed) the report is an abort's.
// The abort that follows leaves no second report.
[[noreturn]] void handleUncaughtException() {
    const auto type = currentExceptionType();
    writeReport(type.empty() ? std::string("SIGABRT") : "C++ exception: " + type);
    restoreDefaultAction(SIGABRT);
    std::abort();
}

// useAlternateStack gives the calling thread a stack of its own for the handlers, so that
// a stack overflow can still be reported.
void useAlternateStack(Preparations& kept) {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= alternateStackSize) {
        return;
    }
    auto memory = std::make_unique<char[]>(alternateStackSize);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = alternateStackSize;
    if (::sigaltstack(&stack, nullptr) == 0) {
        kept.alternateStacks.push_back(std::move(memory));
    }
}

} // namespace

CrashInstallation::CrashInstallation(const std::filesystem::path& directory, std::string identifier)
    : writer_(directory, std::move(identifier), OperatingSystemVersion::current()) {}

CrashInstallation& CrashHandlers::install(const std::filesystem::path& directory) {
    auto& kept = preparations();
    std::lock_guard guard(kept.lock);
    if (!kept.callStack) {
        kept.callStack = std::make_unique<CallStack>();
        installedCallStack.store(kept.callStack.get());
    }
    useAlternateStack(kept);
    kept.installations.push_back(
        std::make_unique<CrashInstallation>(directory, Uuid::random().uuidString()));
    auto& installation = *kept.installations.back();
    installed.store(&installation);

    std::set_terminate(handleUncaughtException);
    struct sigaction action {};
    action.sa_handler = handleCrashSignal;
    action.sa_flags = SA_ONSTACK;
    // A second fault while a report is written ends the process at once.
    sigemptyset(&action.sa_mask);
    for (const int signal : handledSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : handledSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    return installation;
}

void CrashHandlers::setActivity(CrashReporter::Activity activity) {
    currentActivity.store(activity);
}

const char* CrashHandlers::signalName(int signal) noexcept {
    switch (signal) {
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGSEGV:
        return "SIGSEGV";
    default:
        return nullptr;
    }
}

} // namespace stowlark
