/*
 * Runs each crash in a forked child so that the test process survives it, then inspects the folder
 * the child's CrashReporter wrote to. runChild forks, turns off core files and returns the wait
 * status. endedBySignal checks that status, and expectOneReport checks the single report's name
 * and header lines and that no frame keeps a path or an address. The crashes range from raised
 * signals and real faults to an uncaught exception and a damaged heap. Later tests drive the
 * reporter's pending-report list through its discard and submit calls.
 */
#include "setup/crash/CrashReporter.hpp"

#include "core/system/Date.hpp"
#include "platform/system/OperatingSystemVersion.hpp"
#include "tests/support/FileModes.hpp"
#include "tests/support/TestSupport.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitized builds replace the allocator, so the heap test, which writes over the plain
// allocator's own layout, is left out.
#define STOWLARK_SANITIZED_HEAP 1
#endif

namespace stowlark::test {

// throwsUncaughtAfterCalls calls itself `depth` times and then throws; the test program
// exports it, so that its name shows in a report's frames.
[[gnu::noinline]] void throwsUncaughtAfterCalls(int depth) {
    // The message looks like a path, so the test can check that it never reaches the report.
    if (depth == 0) {
        throw std::invalid_argument("/home/alice/secret.txt");
    }
    // Each level adds one frame of this function to the stack the throw sees.
    throwsUncaughtAfterCalls(depth - 1);
    // Keeps the call from being the last instruction, whose return address would then lie
    // past the function's end and name no symbol.
    asm volatile("");
}

} // namespace stowlark::test

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// handlersInstalled compares the actions of these six signals, and the first test raises each of
// them.
constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// runChild runs body in a child process, which exits with 0 when body returns, and gives
// its wait status. The child leaves no core file behind.
int runChild(const std::function<void()>& body) {
    // Flushes stdio before forking, so the child does not write the parent's pending output a
    // second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // In the child, _exit ends the process once body returns, without going back into the test
    // framework or running exit handlers.
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

::testing::AssertionResult endedBySignal(int status, int signal) {
    // Succeeds only when that exact signal killed the child. A normal exit fails, even with code 0
    // from a body that returned, and its code appears in the message.
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal) {
        return ::testing::AssertionSuccess();
    }
    if (WIFSIGNALED(status)) {
        return ::testing::AssertionFailure()
               << "ended by " << strsignal(WTERMSIG(status)) << ", not " << strsignal(signal);
    }
    return ::testing::AssertionFailure()
           << "exited with " << WEXITSTATUS(status) << ", not by " << strsignal(signal);
}

std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    // The error_code overload makes a missing folder give an empty list instead of throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        entries.push_back(entry.path());
    }
    return entries;
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// expectOneReport checks that the folder holds exactly one report, written between the two
// dates, with the given reason and activity and a cleaned backtrace; gives its frames.
std::vector<std::string> expectOneReport(const fs::path& folder, const std::string& reason,
                                         Date before, const std::string& activity = "idle") {
    // The upper bound is taken after the child has ended, so the report's time must lie between
    // before and now.
    const auto after = std::chrono::system_clock::now();
    const auto entries = entriesOf(folder);
    EXPECT_EQ(entries.size(), 1u) << "entries in " << folder;
    if (entries.size() != 1) {
        return {};
    }
    const auto name = entries[0].filename().string();
    EXPECT_TRUE(std::regex_match(
        name,
        std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.txt")))
        << name;
    const auto text = test::readFile(entries[0]);
    EXPECT_TRUE(text.ends_with("\n"));
    const auto lines = linesOf(entries[0]);
    // Nine header lines and at least one frame are required.
    EXPECT_GE(lines.size(), 10u) << text;
    if (lines.size() < 10) {
        return {};
    }
    EXPECT_EQ(lines[0], "Stowlark crash report");
    // The first 36 characters of the file name, the identifier without ".txt", must match the
    // identifier line.
    EXPECT_EQ(lines[1], "identifier:  " + name.substr(0, 36));
    const auto when =
        parseInternetDateTime(lines[2].substr(std::min<std::size_t>(13, lines[2].size())), false);
    EXPECT_TRUE(lines[2].starts_with("when:        ")) << lines[2];
    // before is floored to the whole second because the report drops fractions of a second.
    EXPECT_TRUE(when && *when >= std::chrono::floor<std::chrono::seconds>(before) && *when <= after)
        << lines[2];
    EXPECT_EQ(lines[3], "version:     1.0.0 (1) x86_64");
    EXPECT_EQ(lines[4], "System:      " + OperatingSystemVersion::current());
    EXPECT_EQ(lines[5], "reason:      " + reason);
    EXPECT_EQ(lines[6], "activity:    " + activity);
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8],
              "Backtrace (symbol names only; no paths, no file names, no repository details):");
    std::vector<std::string> frames;
    for (std::size_t i = 9; i < lines.size(); ++i) {
        // Frame number i - 9 must sit between two spaces on each side, matching plainText's
        // numbering.
        const auto prefix = "  " + std::to_string(i - 9) + "  ";
        EXPECT_TRUE(lines[i].starts_with(prefix)) << lines[i];
        frames.push_back(lines[i].substr(prefix.size()));
        EXPECT_EQ(frames.back().find('/'), std::string::npos) << "a path in " << lines[i];
        EXPECT_FALSE(std::regex_search(frames.back(), std::regex("0x[0-9a-fA-F]")))
            << "an address in " << lines[i];
    }
    return frames;
}

bool anyFrameHolds(const std::vector<std::string>& frames, const std::string& text) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const auto& frame) { return frame.find(text) != std::string::npos; });
}

void installReporter(const fs::path& folder) {
    // The reporter is a temporary destroyed right after install, and the tests still expect a
    // report, so the installed handlers must outlive the object.
    CrashReporter(folder, true).install();
}

std::string nameOf(int signal) {
    // sigabbrev_np gives the name without its prefix, for example SEGV for SIGSEGV.
    return std::string("SIG") + sigabbrev_np(signal);
}

// throwUncaught throws on a thread of its own: on the test's thread, the test framework
// would catch the exception.
void throwUncaught() {
    // The child waits on join, but the uncaught throw ends the process first.
    std::thread([] { test::throwsUncaughtAfterCalls(2); }).join();
}

// Being volatile, the limit cannot be seen as out of reach, so the compiler keeps the recursion as
// written.
volatile int recursionLimit = 1 << 30;

[[gnu::noinline]] int recurse(int depth) {
    // 512 bytes a frame: under the 1 MiB limit set by the stack-overflow case, the stack runs out
    // after at most about 2048 calls.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    // Adding pad[0] after the call keeps it from being a tail call, so every level keeps its own
    // frame.
    return depth < recursionLimit ? recurse(depth + 1) + pad[0] : 0;
}

TEST(CrashReporterTest, EachHandledSignalLeavesOneReportAndEndsTheProcessBySignal) {
    for (const int signal : handledSignals) {
        SCOPED_TRACE(strsignal(signal));
        const test::TemporaryFolder support;
        const auto folder = support / "CrashReports";
        const auto before = std::chrono::system_clock::now();
        const int status = runChild([&] {
            installReporter(folder);
            ::raise(signal);
        });
        EXPECT_TRUE(endedBySignal(status, signal));
        const auto frames = expectOneReport(folder, nameOf(signal), before);
        // The handler's own frames come first, in the framework's library.
        EXPECT_TRUE(anyFrameHolds(frames, "libStowlarkKit")) << testing::PrintToString(frames);
    }
}

// divideByZero divides by zero for real, past the undefined-behaviour sanitizer.
__attribute__((no_sanitize("integer-divide-by-zero"))) void divideByZero() {
    // The volatile operands keep the division from being folded or dropped at compile time.
    volatile int seven = 7;
    volatile int zero = 0;
    volatile int result = seven / zero;
    (void)result;
}

TEST(CrashReporterTest, RealFaultsAreReportedFromTheAlternateStack) {
    struct Case {
        const char* label;
        int signal;
        std::function<void()> fault;
    } cases[] = {
        {"write to an unmapped page", SIGSEGV,
         [] {
             // Address 16 lies in the first page of memory, which the write below expects to be
             // unmapped.
             volatile std::uintptr_t nowhere = 16;
             *reinterpret_cast<volatile int*>(nowhere) = 1;
         }},
        {"stack overflow", SIGSEGV,
         [] {
             // Once this 1 MiB stack is exhausted, the handler cannot run on it, so a report here
             // shows the handler ran elsewhere.
             const rlimit small{1 << 20, 1 << 20};
             ::setrlimit(RLIMIT_STACK, &small);
             recurse(0);
         }},
        {"integer division by zero", SIGFPE, divideByZero},
        {"trap instruction", SIGILL, [] { __builtin_trap(); }},
        {"abort", SIGABRT, [] { std::abort(); }},
        // terminate with no exception in flight ends the process as an abort does.
        {"terminate called directly", SIGABRT, [] { std::terminate(); }},
        {"joinable thread destroyed", SIGABRT,
         [] { std::thread running([] { std::this_thread::sleep_for(std::chrono::hours(1)); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TemporaryFolder folder;
        const auto before = std::chrono::system_clock::now();
        const int status = runChild([&] {
            installReporter(folder.path());
            c.fault();
        });
        EXPECT_TRUE(endedBySignal(status, c.signal));
        expectOneReport(folder.path(), nameOf(c.signal), before);
    }
}

#ifndef STOWLARK_SANITIZED_HEAP
// smashMallocState overwrites the allocator's per-thread cache, the first block of the
// heap, and the header of the block after a fresh allocation, so that the next call into
// malloc or free fails. Everything it allocates itself is allocated and freed first.
void smashMallocState() {
    std::uintptr_t heapStart = 0;
    {
        std::ifstream maps("/proc/self/maps");
        // The heap may be listed in several pieces; the cache is at the start of the first.
        for (std::string line; heapStart == 0 && std::getline(maps, line);) {
            if (line.ends_with("[heap]")) {
                // stoull reads the heap's hex start address at the start of the line and stops at
                // the dash.
                heapStart = std::stoull(line, nullptr, 16);
            }
        }
    }
    // Hidden from the compiler, which would otherwise refuse the write past the block.
    auto address = reinterpret_cast<std::uintptr_t>(std::malloc(64));
    asm volatile("" : "+r"(address));
    auto* block = reinterpret_cast<volatile char*>(address);
    // Writes 32 bytes past the end of the 64-byte block, over the header of the block after it.
    for (int i = 64; i < 96; ++i) {
        block[i] = 0x41;
    }
    auto* cache = reinterpret_cast<volatile char*>(heapStart);
    // When no heap line was found, the cache write is skipped and only the block overrun is done.
    for (int i = 0; heapStart != 0 && i < 0x290; ++i) {
        cache[i] = 0x41;
    }
}

TEST(CrashReporterTest, ReportsWhenTheHeapIsSmashed) {
    // Without the reporter, the smash makes the next allocation fail.
    const int control = runChild([] {
        smashMallocState();
        void* volatile block = std::malloc(100);
        std::free(block);
    });
    // Checks the setup first: if malloc still worked after the smash, the report below would prove
    // nothing about writing without it.
    ASSERT_TRUE(WIFSIGNALED(control)) << "the smash left malloc working";

    const test::TemporaryFolder folder;
    const auto before = std::chrono::system_clock::now();
    const int status = runChild([&] {
        installReporter(folder.path());
        // The smash comes after install, so the handler must write its report without needing
        // malloc or free.
        smashMallocState();
        ::raise(SIGSEGV);
    });
    EXPECT_TRUE(endedBySignal(status, SIGSEGV));
    expectOneReport(folder.path(), "SIGSEGV", before);
}
#endif

TEST(CrashReporterTest, UncaughtExceptionLeavesOneReportWithTheThrowersStack) {
    const test::TemporaryFolder folder;
    const auto before = std::chrono::system_clock::now();
    const int status = runChild([&] {
        installReporter(folder.path());
        throwUncaught();
    });
    EXPECT_TRUE(endedBySignal(status, SIGABRT));
    const auto frames =
        expectOneReport(folder.path(), "C++ exception: std::invalid_argument", before);
    // The stack is the throw's: terminate runs inside the throw, before any unwinding.
    EXPECT_TRUE(anyFrameHolds(frames, "throwsUncaughtAfterCalls"))
        << testing::PrintToString(frames);
    // The message holds a path, and the report must not record it.
    EXPECT_FALSE(anyFrameHolds(frames, "secret")) << "the exception's message was recorded";
}

TEST(CrashReporterTest, TheFolderAndTheReportAreOwnerOnlyWhateverTheUmask) {
    const test::TemporaryFolder folder;
    const auto reports = folder / "support" / "CrashReports";
    const auto before = std::chrono::system_clock::now();
    const int status = runChild([&] {
        ::umask(0);
        installReporter(reports);
        ::raise(SIGSEGV);
    });
    EXPECT_TRUE(endedBySignal(status, SIGSEGV));
    expectOneReport(reports, "SIGSEGV", before);
    // Both the created parent and the reports folder are 0700 even with umask 0.
    EXPECT_EQ(test::modeOf(folder / "support"), 0700u);
    EXPECT_EQ(test::modeOf(reports), 0700u);
    for (const auto& report : entriesOf(reports)) {
        EXPECT_EQ(test::modeOf(report), 0600u) << report;
    }
}

TEST(CrashReporterTest, TwoThreadsCrashingTogetherLeaveOneReport) {
    const test::TemporaryFolder folder;
    const auto before = std::chrono::system_clock::now();
    const int status = runChild([&] {
        installReporter(folder.path());
        std::thread other([] { ::raise(SIGBUS); });
        ::raise(SIGBUS);
        other.join();
    });
    EXPECT_TRUE(endedBySignal(status, SIGBUS));
    // Both threads raise, yet only one report may appear.
    expectOneReport(folder.path(), "SIGBUS", before);
}

TEST(CrashReporterTest, ReportNamesTheActivityLastSet) {
    const test::TemporaryFolder folder;
    const auto before = std::chrono::system_clock::now();
    const int status = runChild([&] {
        installReporter(folder.path());
        CrashReporter::setActivity(CrashReporter::Activity::backup);
        // Only the last activity set counts.
        CrashReporter::setActivity(CrashReporter::Activity::restore);
        ::raise(SIGSEGV);
    });
    EXPECT_TRUE(endedBySignal(status, SIGSEGV));
    expectOneReport(folder.path(), "SIGSEGV", before, "restore");
}

TEST(CrashReporterTest, TheLastInstalledReporterReceivesTheReport) {
    const test::TemporaryFolder first;
    const test::TemporaryFolder second;
    const auto before = std::chrono::system_clock::now();
    const int status = runChild([&] {
        installReporter(first.path());
        // Installing again redirects the reports: the first folder stays empty.
        installReporter(second.path());
        ::raise(SIGSEGV);
    });
    EXPECT_TRUE(endedBySignal(status, SIGSEGV));
    EXPECT_TRUE(entriesOf(first.path()).empty());
    expectOneReport(second.path(), "SIGSEGV", before);
}

// currentHandlers are the actions of the handled signals.
std::vector<void (*)(int)> currentHandlers() {
    std::vector<void (*)(int)> handlers;
    for (const int signal : handledSignals) {
        // Passing null as the new action reads the current action without changing it.
        struct sigaction action {};
        ::sigaction(signal, nullptr, &action);
        handlers.push_back(action.sa_handler);
    }
    return handlers;
}

// handlersInstalled is true when every handled signal has the same handler of its own.
bool handlersInstalled() {
    const auto handlers = currentHandlers();
    // The first handler must be a function rather than the default or ignore action, and all six
    // must be that same function.
    return handlers[0] != SIG_DFL && handlers[0] != SIG_IGN &&
           std::all_of(handlers.begin(), handlers.end(),
                       [&](auto handler) { return handler == handlers[0]; });
}

TEST(CrashReporterTest, DisabledReporterInstallsNothingAndWritesNothing) {
    const test::TemporaryFolder support;
    const auto folder = support / "CrashReports";
    const int status = runChild([&] {
        const auto handlersBefore = currentHandlers();
        const auto terminateBefore = std::get_terminate();
        CrashReporter(folder, false).install();
        // Exit code 3 makes endedBySignal fail with a visible code if the disabled reporter
        // changed any signal action or the terminate handler.
        if (currentHandlers() != handlersBefore || std::get_terminate() != terminateBefore) {
            ::_exit(3);
        }
        // SIGABRT, which the sanitizers leave to its default action.
        ::raise(SIGABRT);
    });
    EXPECT_TRUE(endedBySignal(status, SIGABRT));
    // A disabled install does not even create the folder.
    EXPECT_FALSE(fs::exists(folder));
}

TEST(CrashReporterTest, TurnedOffWhileRunningWritesNothingMore) {
    struct Case {
        const char* label;
        int signal;
        std::function<void()> crash;
    } cases[] = {
        {"signal", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"uncaught exception", SIGABRT, [] { throwUncaught(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TemporaryFolder folder;
        const int status = runChild([&] {
            CrashReporter reporter(folder.path(), true);
            reporter.install();
            // Discarding turns the reporter off: isEnabled must be false and submitting must take
            // nothing.
            reporter.discardPendingReports();
            if (reporter.isEnabled() ||
                reporter.submitPendingReports(std::nullopt, [](const std::string&) {}) != 0) {
                ::_exit(3);
            }
            c.crash();
        });
        EXPECT_TRUE(endedBySignal(status, c.signal));
        // After that, neither a signal nor an uncaught exception writes a report.
        EXPECT_TRUE(entriesOf(folder.path()).empty());
    }
}

TEST(CrashReporterTest, InstallsTheHandlersEvenWhenTheFolderCannotBeMade) {
    const test::TemporaryFolder support;
    test::writeFile(support / "file", "not a folder");
    const auto folder = support / "file" / "CrashReports";
    const int status = runChild([&] {
        // The folder cannot be made because a file stands where its parent should be, yet the
        // handlers must still be installed.
        CrashReporter(folder, true).install();
        if (!handlersInstalled()) {
            ::_exit(3);
        }
        ::raise(SIGSEGV);
    });
    EXPECT_TRUE(endedBySignal(status, SIGSEGV));
    // support still holds only the blocking file: no report and no stray entry was left there.
    EXPECT_EQ(entriesOf(support.path()).size(), 1u);
}

TEST(CrashReporterTest, PendingReportsAreTheTxtEntriesInNameOrder) {
    const test::TemporaryFolder folder;
    // Only names ending in lower-case .txt count, including a directory named x.txt. "c.TXT",
    // "notes.md" and the ".partial" file are left out.
    for (const auto* name : {"b.txt", "a.txt", "c.TXT", "notes.md", ".a.txt.partial"}) {
        test::writeFile(folder / name, "report");
    }
    test::writeFile(folder / "x.txt" / "inside", "kept in a folder");
    const CrashReporter reporter(folder.path(), false);
    EXPECT_EQ(reporter.pendingReports(),
              (std::vector<fs::path>{folder / "a.txt", folder / "b.txt", folder / "x.txt"}));

    // Discarding removes every pending entry, the x.txt directory and its contents included, and
    // leaves every other entry.
    CrashReporter(folder.path(), false).discardPendingReports();
    std::vector<std::string> left;
    for (const auto& entry : entriesOf(folder.path())) {
        left.push_back(entry.filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".a.txt.partial", "c.TXT", "notes.md"}));
}

TEST(CrashReporterTest, MissingFolderHasNoPendingReports) {
    const test::TemporaryFolder support;
    CrashReporter reporter(support / "missing", true);
    EXPECT_TRUE(reporter.pendingReports().empty());
    reporter.discardPendingReports();
    // Discarding with no folder does not create one.
    EXPECT_FALSE(fs::exists(support / "missing"));
}

TEST(CrashReporterTest, SubmittingHandsOverEachReportAndDeletesWhatWasTaken) {
    const test::TemporaryFolder folder;
    for (const auto* name : {"1.txt", "2.txt", "3.txt"}) {
        test::writeFile(folder / name, std::string("report ") + name);
    }
    const CrashReporter disabled(folder.path(), false);
    // A disabled reporter submits nothing and returns 0.
    EXPECT_EQ(disabled.submitPendingReports("https://example.org", [](const std::string&) {}), 0);

    const CrashReporter reporter(folder.path(), true);
    // With a null sender nothing is submitted, and all three files stay.
    EXPECT_EQ(reporter.submitPendingReports(std::nullopt, nullptr), 0);
    EXPECT_EQ(reporter.pendingReports().size(), 3u);

    std::vector<std::string> sent;
    // A sender that throws for one report does not stop the others. Those sent are deleted and
    // counted, and only the failed one stays pending.
    const auto count = reporter.submitPendingReports(std::nullopt, [&](const std::string& bytes) {
        if (bytes == "report 2.txt") {
            throw std::runtime_error("offline");
        }
        sent.push_back(bytes);
    });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sent, (std::vector<std::string>{"report 1.txt", "report 3.txt"}));
    EXPECT_EQ(reporter.pendingReports(), std::vector<fs::path>{folder / "2.txt"});
}

TEST(CrashReporterTest, ActivitiesAreTheirCaseNames) {
    std::vector<std::string> names;
    // Each Activity must round-trip through rawValue and fromRawValue by its lower-case case name.
    // Matching is case-sensitive, so "Idle" gives nullopt.
    for (const auto activity : allCases<CrashReporter::Activity>()) {
        names.emplace_back(rawValue(activity));
        EXPECT_EQ(fromRawValue<CrashReporter::Activity>(names.back()), activity);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"idle", "backup", "restore", "verification", "drill",
                                               "browsing", "onboarding"}));
    EXPECT_EQ(fromRawValue<CrashReporter::Activity>("Idle"), std::nullopt);
    EXPECT_EQ(CrashReporter::optInKey, "crash-reporting-enabled");
}

} // namespace
} // namespace stowlark
