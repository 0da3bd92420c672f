// The first window of the application, started afresh with a history of 100,000 runs (20,000
// checks, 20,000 drills, 200,000 log lines) and with an empty history, over the same ten
// destinations, the two alternating start by start. Each start is a new process
// (FirstWindowStart, beside this program), timed from just before it is started until the main
// window has painted its sections; the main thread's processor time and its wait for a
// processor until then are told too, and when the model published what it read of the
// history. The empty history is the
// reference: the ratio of the two first windows is the cost of a long history to the start,
// which the history's reading off the GUI thread keeps near 1.
//
// Two more figures, each against the same reference. The history is shown once the Dashboard,
// which the window makes from the history read (until then it says the history is being read),
// has painted: the ratio of that moment with 100,000 runs to it with an empty history is the
// wait a long history adds, which must stay within 1.2; beside it, the GUI thread's longest gap
// between the first paint and that moment. The later of the first paint and the publish, which
// comes before the Dashboard is made and painted, is told too as "painted and published". And the
// program's resident memory once idle (after the first tick and one more refresh): a long history
// may cost at most 16 MiB more than an empty one.
//
// The Dashboard's first build as the user meets it: the longest stretch the GUI thread ran between
// two turns of its event loop that delivered events, from the end of the window's first paint
// until the Dashboard shows the latest state, and 300 ms more, must stay within a 16 ms frame.
// Beside it what the machine charged the thread between turns that delivered nothing, and the
// same watch over the program's event loop left idle for a second at the end of each start: what
// the machine and the program at rest do to the thread.
//
// The Log opened in the window after all that, as the user opens it from the sidebar: the longest
// stretch the GUI thread ran between two turns that delivered events, until the Log lists its
// lines (the newest thousand of 200,000, or none) all laid out, and 300 ms more, must stay within
// a 16 ms frame; beside it the same with the empty history's Log and the idle loop's.
//
// Each round starts the empty history a second time, after the long one: the ratio of those
// starts to the first ones is what this machine's noise alone makes of the same program, the
// margin within which no ratio above tells a cost. On a machine whose processors differ in
// speed (a virtual one's, shared), one start can take a third longer than the next.

#include "core/configuration/RepositoryStore.hpp"
#include "tests/support/LargeHistory.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace stowlark {
namespace {

using test::LargeHistory;

constexpr int starts = 9;

long long monotonicNanoseconds() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

/// configure writes the history's ten destinations into a support folder, paused, so that no
/// scheduled backup starts while the window opens.
void configure(const std::filesystem::path& support, const LargeHistory& history) {
    RepositoryStore(support / "repositories.json").mutate([&](RepositoryConfiguration& c) {
        c.repositories.clear();
        c.sourceSets.clear();
        SourceSet set;
        set.id = SourceSetID::random();
        set.name = "Documents";
        set.paths = {(support / "documents").string()};
        set.schedule = BackupSchedule::manual();
        for (std::size_t index = 0; index < history.repositories.size(); ++index) {
            auto repository = history.destination(index, support);
            repository.isPaused = true;
            c.repositories.push_back(repository);
            set.destinationIDs.push_back(repository.id);
        }
        c.sourceSets.push_back(set);
    });
}

/// Start is one start's times, in milliseconds from just before the process was started.
struct Start {
    double windowMs = 0;
    double mainThreadCpuMs = 0;
    double mainThreadWaitMs = 0;
    double historyMs = 0;
    /// historyShownMs is when the Dashboard first painted the history read.
    double historyShownMs = 0;
    /// paintedAndPublishedMs is the later of the first paint and the publish.
    double paintedAndPublishedMs = 0;
    /// guiGapMs is the GUI thread's longest gap from the first paint until the history was
    /// shown, with its processor time and its wait for a processor in that gap.
    double guiGapMs = 0;
    double guiGapRunningMs = 0;
    double guiGapWaitingMs = 0;
    /// builtStretchMs is the longest the GUI thread ran between two turns of its event loop
    /// that delivered events, from the end of the first paint until the Dashboard showed the
    /// latest state, and 300 ms more; builtChargedMs the most it was charged, in the same watch,
    /// between two turns that delivered nothing.
    double builtStretchMs = 0;
    double builtChargedMs = 0;
    /// idleStretchMs and idleWaitMs are the same watch's over the event loop left idle.
    double idleStretchMs = 0;
    double idleWaitMs = 0;
    /// logStretchMs and logChargedMs are the same watch's over the Log's opening in the window.
    double logStretchMs = 0;
    double logChargedMs = 0;
    double residentMiB = 0;
    double peakMiB = 0;
    /// placeholderShown is whether the window painted that the history is being read before
    /// it painted the Dashboard.
    bool placeholderShown = false;
};

/// startOnce runs the start program over the support folder and reads its times.
Start startOnce(const std::filesystem::path& program, const std::filesystem::path& support) {
    int output[2];
    if (pipe(output) != 0) {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    const std::string programText = program.string();
    const std::string supportText = support.string();
    const std::string nowText = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(LargeHistory::now.time_since_epoch())
            .count());
    char* arguments[] = {const_cast<char*>(programText.c_str()),
                         const_cast<char*>(supportText.c_str()), const_cast<char*>(nowText.c_str()),
                         nullptr};
    const long long started = monotonicNanoseconds();
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, programText.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        throw std::runtime_error("cannot start " + programText);
    }
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Start start;
    std::istringstream lines(text);
    std::string what;
    bool window = false, history = false, shown = false, stretch = false, built = false,
         memory = false, idle = false, log = false;
    while (lines >> what) {
        long long at = 0;
        if (what == "window") {
            long long cpu = 0;
            long long waited = 0;
            lines >> at >> cpu >> waited;
            start.windowMs = static_cast<double>(at - started) / 1e6;
            start.mainThreadCpuMs = static_cast<double>(cpu) / 1e6;
            start.mainThreadWaitMs = static_cast<double>(waited) / 1e6;
            window = true;
        } else if (what == "history") {
            lines >> at;
            start.historyMs = static_cast<double>(at - started) / 1e6;
            history = true;
        } else if (what == "dashboard") {
            lines >> at;
            start.historyShownMs = static_cast<double>(at - started) / 1e6;
            shown = true;
        } else if (what == "stretch") {
            long long gap = 0, running = 0, waiting = 0, longest = 0;
            lines >> gap >> running >> waiting >> longest;
            start.guiGapMs = static_cast<double>(gap) / 1e3;
            start.guiGapRunningMs = static_cast<double>(running) / 1e3;
            start.guiGapWaitingMs = static_cast<double>(waiting) / 1e3;
            stretch = true;
        } else if (what == "built") {
            long long working = 0, charged = 0;
            lines >> working >> charged;
            start.builtStretchMs = static_cast<double>(working) / 1e3;
            start.builtChargedMs = static_cast<double>(charged) / 1e3;
            built = true;
        } else if (what == "idle") {
            long long running = 0, waiting = 0;
            lines >> running >> waiting;
            start.idleStretchMs = static_cast<double>(running) / 1e3;
            start.idleWaitMs = static_cast<double>(waiting) / 1e3;
            idle = true;
        } else if (what == "log") {
            long long working = 0, charged = 0;
            lines >> working >> charged;
            start.logStretchMs = static_cast<double>(working) / 1e3;
            start.logChargedMs = static_cast<double>(charged) / 1e3;
            log = true;
        } else if (what == "placeholder") {
            lines >> at;
            start.placeholderShown = true;
        } else if (what == "memory") {
            long long resident = 0, peak = 0;
            lines >> resident >> peak;
            start.residentMiB = static_cast<double>(resident) / 1024;
            start.peakMiB = static_cast<double>(peak) / 1024;
            memory = true;
        }
    }
    if (!window || !history || !shown || !stretch || !built || !memory || !idle || !log ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the start did not tell its times: " + text);
    }
    start.paintedAndPublishedMs = std::max(start.windowMs, start.historyMs);
    return start;
}

/// Side is one history's starts.
struct Side {
    std::vector<Start> starts;

    double median(double Start::*field) const {
        std::vector<double> values;
        for (const auto& start : starts) {
            values.push_back(start.*field);
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    double worst(double Start::*field) const {
        double most = 0;
        for (const auto& start : starts) {
            most = std::max(most, start.*field);
        }
        return most;
    }
};

std::string line(const std::string& name, const Side& side) {
    const auto placeholders = std::ranges::count_if(
        side.starts, [](const Start& start) { return start.placeholderShown; });
    return fmt::format(
        "{}: first window {:.0f} ms (main thread running {:.0f} ms, waiting for a processor "
        "{:.0f} ms), history published at {:.0f} ms (painted and published {:.0f} ms), shown at "
        "{:.0f} ms (GUI thread's longest gap until then {:.1f} ms: {:.1f} ms running, {:.1f} ms "
        "waiting), idle resident memory {:.1f} MiB (peak {:.1f}); medians of {} starts; "
        "“Reading the backup history…” painted first in {} of them",
        name, side.median(&Start::windowMs), side.median(&Start::mainThreadCpuMs),
        side.median(&Start::mainThreadWaitMs), side.median(&Start::historyMs),
        side.median(&Start::paintedAndPublishedMs), side.median(&Start::historyShownMs),
        side.median(&Start::guiGapMs), side.median(&Start::guiGapRunningMs),
        side.median(&Start::guiGapWaitingMs), side.median(&Start::residentMiB),
        side.median(&Start::peakMiB), side.starts.size(), placeholders);
}

void BM_FirstWindowLongHistoryVersusEmpty(benchmark::State& state) {
    const auto program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "FirstWindowStart";
    auto& large = LargeHistory::shared();
    configure(large.folder.path(), large);
    const test::TemporaryFolder empty;
    configure(empty.path(), large);

    // Warm-up: the program and the history are read from disk once.
    startOnce(program, empty.path());
    startOnce(program, large.folder.path());
    Side emptySide, largeSide, controlSide;
    for (auto _ : state) {
        for (int round = 0; round < starts; ++round) {
            // Alternating, so that a change in the machine's load falls on all three.
            const auto first = startOnce(program, empty.path());
            const auto second = startOnce(program, large.folder.path());
            const auto control = startOnce(program, empty.path());
            emptySide.starts.push_back(first);
            largeSide.starts.push_back(second);
            controlSide.starts.push_back(control);
            fmt::print(
                "start {}: empty history {:.0f} ms (history shown {:.0f} ms, {:.1f} MiB, "
                "Dashboard built in stretches of {:.1f} ms at most, idle {:.1f} ms, Log opened "
                "{:.1f} ms), 100,000 runs {:.0f} ms (history shown {:.0f} ms, {:.1f} MiB, "
                "Dashboard built in stretches of {:.1f} ms at most, idle {:.1f} ms, Log "
                "opened {:.1f} ms), empty history again {:.0f} ms (history shown {:.0f} "
                "ms)\n",
                round, first.windowMs, first.historyShownMs, first.residentMiB,
                first.builtStretchMs, first.idleStretchMs, first.logStretchMs, second.windowMs,
                second.historyShownMs, second.residentMiB, second.builtStretchMs,
                second.idleStretchMs, second.logStretchMs, control.windowMs,
                control.historyShownMs);
        }
        state.SetIterationTime(largeSide.median(&Start::windowMs) / 1e3);
    }
    const double ratio = largeSide.median(&Start::windowMs) / emptySide.median(&Start::windowMs);
    state.counters["empty_window_ms"] = emptySide.median(&Start::windowMs);
    state.counters["large_window_ms"] = largeSide.median(&Start::windowMs);
    state.counters["ratio"] = ratio;
    const double shownRatio =
        largeSide.median(&Start::historyShownMs) / emptySide.median(&Start::historyShownMs);
    const double publishedRatio = largeSide.median(&Start::paintedAndPublishedMs) /
                                  emptySide.median(&Start::paintedAndPublishedMs);
    const double growth =
        largeSide.median(&Start::residentMiB) - emptySide.median(&Start::residentMiB);
    const double noiseRatio =
        controlSide.median(&Start::historyShownMs) / emptySide.median(&Start::historyShownMs);
    state.counters["history_shown_ratio"] = shownRatio;
    state.counters["noise_ratio"] = noiseRatio;
    state.counters["painted_and_published_ratio"] = publishedRatio;
    state.counters["large_gui_gap_ms"] = largeSide.median(&Start::guiGapMs);
    state.counters["empty_rss_mib"] = emptySide.median(&Start::residentMiB);
    state.counters["large_rss_mib"] = largeSide.median(&Start::residentMiB);
    state.counters["rss_growth_mib"] = growth;
    state.counters["large_built_stretch_ms"] = largeSide.worst(&Start::builtStretchMs);
    state.counters["empty_built_stretch_ms"] = emptySide.worst(&Start::builtStretchMs);
    state.counters["large_log_stretch_ms"] = largeSide.worst(&Start::logStretchMs);
    state.counters["empty_log_stretch_ms"] = emptySide.worst(&Start::logStretchMs);
    state.counters["idle_stretch_ms"] =
        std::max(largeSide.worst(&Start::idleStretchMs), emptySide.worst(&Start::idleStretchMs));
    fmt::print("{}\n{}\n", line("empty history", emptySide), line("100,000 runs", largeSide));
    fmt::print("first window with 100,000 runs / with an empty history: {:.2f}\n", ratio);
    fmt::print("history shown with 100,000 runs / with an empty history: {:.2f} (goal at most "
               "1.2)\n",
               shownRatio);
    fmt::print("history shown with an empty history again / with an empty history: {:.2f} (this "
               "machine's noise)\n",
               noiseRatio);
    fmt::print("painted and published with 100,000 runs / with an empty history: {:.2f}\n",
               publishedRatio);
    fmt::print("idle resident memory with 100,000 runs / with an empty history: {:.2f}, {:+.1f} "
               "MiB (goal at most +16 MiB)\n",
               largeSide.median(&Start::residentMiB) / emptySide.median(&Start::residentMiB),
               growth);
    for (const auto& [name, side] :
         {std::pair{"100,000 runs", &largeSide}, std::pair{"an empty history", &emptySide}}) {
        fmt::print("the Dashboard's first build with {}: longest stretch running {:.1f} ms "
                   "(median {:.1f} ms; goal at most 16 ms), charged where nothing ran {:.1f} ms; "
                   "the idle loop's: longest stretch running {:.1f} ms (median {:.1f} ms), "
                   "longest wait for a processor {:.1f} ms; worst of {} starts\n",
                   name, side->worst(&Start::builtStretchMs), side->median(&Start::builtStretchMs),
                   side->worst(&Start::builtChargedMs), side->worst(&Start::idleStretchMs),
                   side->median(&Start::idleStretchMs), side->worst(&Start::idleWaitMs),
                   side->starts.size());
        const auto over = std::ranges::count_if(
            side->starts, [](const Start& start) { return start.logStretchMs > 16; });
        fmt::print("the Log opened in the window with {}: longest stretch running {:.1f} ms "
                   "(median {:.1f} ms; goal at most 16 ms; over it in {} of {} starts), charged "
                   "where nothing ran {:.1f} ms; {:.1f} times the idle loop's longest stretch\n",
                   name, side->worst(&Start::logStretchMs), side->median(&Start::logStretchMs),
                   over, side->starts.size(), side->worst(&Start::logChargedMs),
                   side->worst(&Start::logStretchMs) / side->worst(&Start::idleStretchMs));
    }
}

BENCHMARK(BM_FirstWindowLongHistoryVersusEmpty)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
