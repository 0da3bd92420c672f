/*
 * Tests ResticDriver against a fake restic, a shell script written for each test by FakeRestic.
 * The script appends every call's arguments and its RESTIC_CACHE_DIR to a log, answers "version"
 * with a chosen line and exit status, and runs a test-given shell body for any other subcommand.
 * Each test builds a driver on the fake, runs a driver method or run() with RunParameters from
 * onRepository(), and reads back what restic was called with through calls(). Heard collects the
 * driver's notice, message and process callbacks. The tests cover version reading and pinning,
 * version-dependent command lines, the cache retry, early stops, how messages are kept, memory and
 * capture bounds, and how results are built from restic's output.
 */
#include "engine/driver/ResticDriver.hpp"
#include "engine/output/BackupResult.hpp"

#include "tests/support/FileModes.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The version lines the fake prints: one for the newest restic covered here and one for 0.14.0,
// the oldest supported version.
constexpr const char* newRestic = "restic 0.19.1 compiled with go1.23.4 on linux/amd64";
constexpr const char* oldRestic = "restic 0.14.0 compiled with go1.19.8 on linux/amd64";

// FakeRestic is a stand-in restic for what the real one cannot do on demand: it logs every
// call (arguments one a line, then its cache variable), answers "version" with the given
// line and exit status and runs the given shell body for every other subcommand, with $sub
// the subcommand and $cachedir the value of "--cache-dir".
class FakeRestic {
public:
    // versionOutput is spliced into a printf format, so "\\n" in a test string becomes a real
    // newline in the fake's answer. $sub is the first argument that matches a known subcommand
    // word, so a global option's value does not count unless it spells one. $cachedir is the
    // argument after "--cache-dir". The version answer exits before the body runs, so body and
    // version never mix.
    FakeRestic(const std::string& versionOutput, const std::string& body,
               int versionExitStatus = 0) {
        const auto script = folder_ / "restic";
        test::writeFile(script, "#!/bin/sh\n"
                                "{ echo '--call--'; printf '%s\\n' \"$@\"; "
                                "echo \"env:$RESTIC_CACHE_DIR\"; } >> '" +
                                    log().string() +
                                    "'\n"
                                    "sub=''; cachedir=''; prev=''\n"
                                    "for a in \"$@\"; do\n"
                                    "  [ \"$prev\" = --cache-dir ] && cachedir=$a\n"
                                    "  case \"$a\" in version|init|backup|snapshots|ls|restore|"
                                    "dump|check|stats|unlock|forget|prune|cat)\n"
                                    "    [ -z \"$sub\" ] && sub=$a;; esac\n"
                                    "  prev=$a\n"
                                    "done\n"
                                    "if [ \"$sub\" = version ]; then printf '" +
                                    versionOutput + "'; exit " + std::to_string(versionExitStatus) +
                                    "; fi\n" + body + "\n");
        // The driver runs the script as a program, so the owner must be able to execute it.
        fs::permissions(script, fs::perms::owner_all);
        // The default cache folder exists from the start, so tests can put files in it, such as
        // the marker used in the cache retry test.
        fs::create_directories(cache());
    }

    fs::path executable() const { return folder_ / "restic"; }
    fs::path cache() const { return folder_ / "cache"; }
    fs::path log() const { return folder_ / "calls.log"; }
    const test::TemporaryFolder& folder() const { return folder_; }
    // The repository folder is never created: the fake does not open it, and only the path, the
    // password and the empty environment reach the driver.
    ResticRepositoryReference repository() const { return {(folder_ / "repo").string(), "pw", {}}; }

    /// calls are the logged calls other than "version", each its arguments and then the
    /// cache variable as "env:…".
    std::vector<std::vector<std::string>> calls(bool includingVersion = false) const {
        // Each "--call--" line opens a new entry and every later line is added to the newest one.
        // An argument with a newline in it would appear as two lines of its call.
        std::vector<std::vector<std::string>> result;
        if (!fs::exists(log())) {
            return result;
        }
        const std::string text = test::readFile(log());
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = text.substr(start, end - start);
            if (line == "--call--") {
                result.emplace_back();
            } else {
                // back() needs an entry to exist; the script writes "--call--" before anything
                // else, so the log never starts without one.
                result.back().push_back(line);
            }
        }
        // A version probe is a call that holds "version" and has at most four lines, counting the
        // "env:" line. A longer call that only passes "version" as a value is kept.
        if (!includingVersion) {
            std::erase_if(result, [](const auto& call) {
                return std::find(call.begin(), call.end(), "version") != call.end() &&
                       call.size() <= 4;
            });
        }
        return result;
    }

private:
    test::TemporaryFolder folder_;
};

// True when the wanted words appear in arguments as one contiguous run, in this order.
bool contains(const std::vector<std::string>& arguments, std::initializer_list<const char*> run) {
    const std::vector<std::string> wanted(run.begin(), run.end());
    return std::search(arguments.begin(), arguments.end(), wanted.begin(), wanted.end()) !=
           arguments.end();
}

using test::secondsSince;

// Heard gathers what onUnrecognizedOutput, onMessage and onProcess receive.
struct Heard {
    // Each field is reached only through its Atomic's lock, both from the callbacks and from the
    // test's reads.
    Atomic<std::vector<std::string>> notices;
    Atomic<std::vector<ResticMessage>> messages;
    Atomic<int> processes{0};

    // The notice callback is set on the driver and the other two on the parameters, so listen()
    // must run before run() is called with those parameters.
    void listen(ResticDriver& driver, ResticDriver::RunParameters& parameters) {
        driver.setOnUnrecognizedOutput([this](const std::string& text) {
            notices.withLock([&](auto& all) { all.push_back(text); });
        });
        parameters.onMessage = [this](const ResticMessage& message) {
            messages.withLock([&](auto& all) { all.push_back(message); });
        };
        parameters.onProcess = [this](const std::shared_ptr<ResticProcess>&) {
            processes.withLock([](int& n) { ++n; });
        };
    }
    std::vector<std::string> noticeList() {
        return notices.withLock([](auto& all) { return all; });
    }
    std::vector<ResticMessage> messageList() {
        return messages.withLock([](auto& all) { return all; });
    }
};

// stoppingOnPermanentFailure lets the driver stop restic at the first line it judges a lasting
// failure; the early-stop tests depend on it.
ResticDriver::RunParameters onRepository(const FakeRestic& fake) {
    ResticDriver::RunParameters parameters;
    parameters.repository = fake.repository();
    parameters.stoppingOnPermanentFailure = true;
    return parameters;
}

// A snapshots command with no filters: the fake's body alone decides what it prints, so it serves
// as a neutral command for run().
const ResticCommand snapshotsCommand = ResticCommand::snapshots({}, {}, {}, std::nullopt);

// The version is the second word split on spaces only. Two spaces still give the number. A newline
// that directly follows the number stays part of the word, as in "0.19.1\n". A name with nothing
// after it, or bytes that are not UTF-8, throw malformedResticOutput.
TEST(ResticDriverTest, VersionIsTheSecondWordOfResticsAnswer) {
    struct Case {
        const char* label;
        std::string output;
        std::optional<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"release", "restic 0.19.1 compiled with go1.23 on linux/amd64\\n", "0.19.1"},
             {"two spaces", "restic  0.19.1 compiled", "0.19.1"},
             {"line break after the version", "restic 0.19.1\\n", "0.19.1\n"},
             {"name alone", "restic\\n", std::nullopt},
             {"not UTF-8", "restic \\377\\376 0.19.1", std::nullopt},
         }) {
        SCOPED_TRACE(c.label);
        // The body fails every other call, so only the version answer can shape the result.
        FakeRestic fake(c.output, "exit 1");
        ResticDriver driver(fake.executable(), fake.cache());
        if (c.expected) {
            EXPECT_EQ(driver.version(), *c.expected);
        } else {
            try {
                driver.version();
                ADD_FAILURE() << "no error";
            } catch (const StowlarkError& error) {
                EXPECT_EQ(error, StowlarkError::malformedResticOutput(
                                     "could not read a version from `restic version`"));
            }
        }
    }
}

// assertPinnedVersion compares the version text with "0.18.0" as exact text. A newer number, an
// older one and a trailing newline each throw versionMismatch with the text that was read and the
// pinned one. An executable that cannot be run also throws.
TEST(ResticDriverTest, ThePinnedVersionIsComparedAsExactText) {
    struct Case {
        const char* label;
        std::string output;
        std::optional<std::string> mismatch;
    };
    for (const auto& c : std::vector<Case>{
             {"pinned", "restic 0.18.0 compiled", std::nullopt},
             {"newer", "restic 0.18.1 compiled", "0.18.1"},
             {"Debian 12's", "restic 0.14.0 compiled", "0.14.0"},
             {"pinned followed by more text", "restic 0.18.0\\n", "0.18.0\n"},
         }) {
        SCOPED_TRACE(c.label);
        FakeRestic fake(c.output, "exit 1");
        ResticDriver driver(fake.executable(), fake.cache());
        if (!c.mismatch) {
            EXPECT_NO_THROW(driver.assertPinnedVersion());
            continue;
        }
        try {
            driver.assertPinnedVersion();
            ADD_FAILURE() << "no error";
        } catch (const StowlarkError& error) {
            EXPECT_EQ(error, StowlarkError::resticUnavailable(
                                 ResticUnavailableReason::versionMismatch(*c.mismatch, "0.18.0")));
        }
    }
    ResticDriver missing("/nonexistent/restic", "/nonexistent/cache");
    EXPECT_THROW(missing.assertPinnedVersion(), StowlarkError);
}

TEST(ResticDriverTest, AFailedVersionIsRememberedForTheDriversLife) {
    // Version answers "Fatal" and exits with status 1, while every other call exits with status 0.
    FakeRestic fake("Fatal: cannot start\\n", "exit 0", 1);
    ResticDriver driver(fake.executable(), fake.cache());
    std::optional<StowlarkError> first;
    try {
        driver.version();
    } catch (const StowlarkError& error) {
        first = error;
    }
    ASSERT_TRUE(first.has_value());
    // The second call must rethrow an error equal to the first without running restic again.
    try {
        driver.version();
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        EXPECT_EQ(error, *first);
    }
    // A failed version does not block other commands: both still run.
    driver.unlock(fake.repository(), false);
    driver.restore(fake.repository(), "abc", fake.folder() / "target", {}, false);

    // calls(true) minus calls() counts the version probes: exactly one over the driver's life.
    EXPECT_EQ(fake.calls(true).size() - fake.calls().size(), 1u) << "restic version runs once";
    ASSERT_EQ(fake.calls().size(), 2u);
    // Command lines are then those of the oldest supported restic.
    EXPECT_FALSE(contains(fake.calls()[1], {"--overwrite"}));
}

// Each version gets two restores, but only the first is checked. The second shows through the call
// count that the version is read once.
TEST(ResticDriverTest, CommandLinesLeaveOutWhatTheInstalledResticLacks) {
    for (const auto* version : {oldRestic, newRestic}) {
        SCOPED_TRACE(version);
        const bool isNew = version == newRestic;
        FakeRestic fake(version, "exit 0");
        ResticGlobalOptions options;
        options.retryLock = 30;
        ResticDriver driver(fake.executable(), fake.cache(), options);
        const auto target = fake.folder() / "target";
        driver.restore(fake.repository(), "abc", target, {}, false);
        driver.restore(fake.repository(), "abc", target, {}, false);

        const auto calls = fake.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(contains(calls[0], {"--retry-lock"}), isNew);
        if (isNew) {
            // Newer restic gets --verbose=2 and "--overwrite never" from the driver, and the
            // global --retry-lock. 0.14.0 gets only the target and the snapshot.
            EXPECT_TRUE(contains(calls[0], {"restore", "--verbose=2", "--target", target.c_str(),
                                            "--overwrite", "never", "--", "abc"}));
        } else {
            EXPECT_TRUE(contains(calls[0], {"restore", "--target", target.c_str(), "--", "abc"}));
        }
        // The version is read once for the driver.
        EXPECT_EQ(fake.calls(true).size(), 3u);
    }
}

// The constructor's cache folder is the default --cache-dir; a cacheDirectory in the options
// replaces it, and globalOptions() reports whichever is in use.
TEST(ResticDriverTest, RunsGiveResticTheDriversCacheFolderUnlessTheOptionsNameAnother) {
    FakeRestic fake(newRestic, "exit 0");
    const auto other = fake.folder() / "other-cache";
    ResticGlobalOptions named;
    named.cacheDirectory = other;
    ResticDriver plain(fake.executable(), fake.cache());
    ResticDriver withOther(fake.executable(), fake.cache(), named);
    EXPECT_EQ(plain.globalOptions().cacheDirectory, fake.cache());
    EXPECT_EQ(withOther.globalOptions().cacheDirectory, other);

    plain.run(snapshotsCommand, onRepository(fake));
    withOther.run(snapshotsCommand, onRepository(fake));
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(contains(calls[0], {"--cache-dir", fake.cache().c_str()}));
    EXPECT_TRUE(contains(calls[1], {"--cache-dir", other.c_str()}));
    // With another folder named, RESTIC_CACHE_DIR still holds the constructor's folder while
    // --cache-dir names the other one.
    EXPECT_EQ(calls[1].back(), "env:" + fake.cache().string());
}

// The body checks two things. Because the exit 7 line fails a run whose environment and
// --cache-dir disagree, the retry must set both to the fresh folder. $SHARED reaches the fake
// through the repository's environment.
TEST(ResticDriverTest, AnUnusableCacheIsRetriedOnceWithAFreshPrivateFolder) {
    // The shared cache is unusable; a run in any other folder succeeds.
    FakeRestic fake(newRestic, R"(
echo '{"message_type":"status","percent_done":0.5}'
if [ "$cachedir" = "$SHARED" ]; then
  echo 'Fatal: unable to open cache: ReadVersion: unexpected version' >&2; exit 1
fi
[ "$RESTIC_CACHE_DIR" = "$cachedir" ] || exit 7
echo '{"message_type":"summary","files_new":1}')");
    // A file in the shared cache stands for another run's use of it; the retry must leave it where
    // it is.
    const auto marker = fake.cache() / "in-use-by-another-run";
    test::writeFile(marker, "x");
    ResticDriver driver(fake.executable(), fake.cache());
    auto parameters = onRepository(fake);
    parameters.repository->environment["SHARED"] = fake.cache().string();
    Heard heard;
    heard.listen(driver, parameters);

    const auto run = driver.run(snapshotsCommand, parameters);

    EXPECT_EQ(run.error, std::nullopt) << run.outcome.standardError;
    // Exactly one notice, the retry notice; the fake's lines raise none.
    EXPECT_EQ(heard.noticeList(),
              std::vector<std::string>{std::string(ResticDriver::cacheRetryNotice)});
    // onProcess fires once for each restic process: the failed first run and its retry.
    EXPECT_EQ(heard.processes.withLock([](int& n) { return n; }), 2);
    // Each run's status and the first run's error line, then the summary.
    EXPECT_EQ(heard.messageList().size(), 4u);
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    // substr(4) drops the "env:" prefix of the retry's logged cache variable.
    const auto privateFolder = calls[1].back().substr(4);
    EXPECT_NE(privateFolder, fake.cache().string());
    // The private folder is made beside the shared cache, inside the fake's folder.
    EXPECT_EQ(fs::path(privateFolder).parent_path(), fake.folder().path());
    // Another run may be using the shared folder: it is left as it was.
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(privateFolder));
}

// Every run reports the cache error, whatever the folder, so the run ends with an error after
// exactly one retry: two calls.
TEST(ResticDriverTest, ASecondUnusableCacheEndsTheRun) {
    FakeRestic fake(newRestic, "echo 'Fatal: unable to open cache: ReadVersion' >&2; exit 1");
    ResticDriver driver(fake.executable(), fake.cache());
    const auto run = driver.run(snapshotsCommand, onRepository(fake));
    EXPECT_TRUE(run.error.has_value());
    EXPECT_EQ(fake.calls().size(), 2u);
}

// Each body writes the cache complaint but the run ends for another reason. These are a ciphertext
// failure, success, a 0.5 s timeout, cancellation, and an early stop on a full destination. In
// every case the driver must not start a second restic.
TEST(ResticDriverTest, NoCacheRetryAfterARunThatEndedForAnotherReason) {
    struct Case {
        const char* label;
        std::string body;
        std::optional<double> timeout;
        bool cancel;
    };
    const std::string phrase = "echo 'Fatal: unable to open cache: ReadVersion' >&2; ";
    for (const auto& c : std::vector<Case>{
             {"ciphertext failure", phrase + "echo 'ciphertext verification failed' >&2; exit 1",
              std::nullopt, false},
             {"success", phrase + "exit 0", std::nullopt, false},
             {"timed out", phrase + "exec sleep 30", 0.5, false},
             {"canceled", phrase + "touch \"$0.started\"; exec sleep 30", std::nullopt, true},
             {"stopped early", phrase + "echo 'no space left on device' >&2; exec sleep 30",
              std::nullopt, false},
         }) {
        SCOPED_TRACE(c.label);
        FakeRestic fake(newRestic, c.body);
        ResticDriver driver(fake.executable(), fake.cache());
        std::stop_source stop;
        // The jthread's destructor asks it to stop and joins it, so the wait loop ends even when
        // the fake never started.
        std::jthread canceler;
        if (c.cancel) {
            // Stopped once restic has written its cache complaint and is running on.
            canceler = std::jthread([&](std::stop_token done) {
                // The script touches "$0.started", its own path with ".started" added, once the
                // complaint is written.
                const auto started = fs::path(fake.executable().string() + ".started");
                while (!fs::exists(started) && !done.stop_requested()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                stop.request_stop();
            });
        }
        auto parameters = onRepository(fake);
        parameters.timeout = c.timeout;
        driver.run(snapshotsCommand, parameters, stop.get_token());
        EXPECT_EQ(fake.calls().size(), 1u);
    }
}

// Each line arrives on standard error while the fake sleeps for 30 s. The driver must stop restic
// well before that, mark the run canceled, and turn a 403 AccessDenied into PermissionDenied and
// "no space left on device" into DestinationFull.
TEST(ResticDriverTest, ARefusingOrFullDestinationStopsResticAtOnce) {
    struct Case {
        const char* label;
        std::string line;
        bool permissionDenied;
    };
    for (const auto& c : std::vector<Case>{
             {"refused credentials",
              "Save(<data/8f2a1c>) returned error: 403 Forbidden: AccessDenied", true},
             {"full disk", "Save(<data/8f2a1c>) failed: write: no space left on device", false},
         }) {
        SCOPED_TRACE(c.label);
        FakeRestic fake(newRestic, "echo '" + c.line + "' >&2; exec sleep 30");
        ResticDriver driver(fake.executable(), fake.cache());
        const auto start = Clock::now();
        const auto run = driver.run(snapshotsCommand, onRepository(fake));
        EXPECT_LT(secondsSince(start), 10);
        EXPECT_TRUE(run.outcome.wasCanceled);
        ASSERT_TRUE(run.error.has_value());
        EXPECT_EQ(run.error->is<StowlarkError::PermissionDenied>(), c.permissionDenied);
        EXPECT_EQ(run.error->is<StowlarkError::DestinationFull>(), !c.permissionDenied);
    }
}

TEST(ResticDriverTest, ARunKeepsWhatResultsAreMadeOfAndPassesOnEverything) {
    FakeRestic fake(newRestic, R"(
echo '{"message_type":"status","percent_done":0.1}'
echo '{"message_type":"mystery","x":1}'
echo '{"message_type":"status","percent_done":0.2}'
echo 'plain text'
echo '{"message_type":"node","name":"a","type":"file","path":"/a"}'
echo '{"message_type":"verbose_status","action":"new","item":"/a"}'
echo '{"message_type":"error","error":{"message":"denied"},"during":"archival","item":"/a"}' >&2
echo '{"message_type":"status","percent_done":0.3}'
echo '{"message_type":"summary","files_new":2}'
echo '{"message_type":"exit_error","code":3,"message":"incomplete"}' >&2)");
    ResticDriver driver(fake.executable(), fake.cache());
    auto parameters = onRepository(fake);
    Heard heard;
    heard.listen(driver, parameters);
    const auto run = driver.run(snapshotsCommand, parameters);

    // Only JSON with an unknown message_type raises a notice, formatted as "type: line". Plain
    // text raises none.
    EXPECT_EQ(heard.noticeList(),
              std::vector<std::string>{R"(mystery: {"message_type":"mystery","x":1})"});
    // onMessage receives all ten lines, whatever the run keeps.
    EXPECT_EQ(heard.messageList().size(), 10u);
    // Without capturingStandardOutput, rawStdout stays empty as an optional.
    EXPECT_EQ(run.rawStdout, std::nullopt);
    // The two pipes are read apart, so the item and exit errors may land anywhere between
    // the lines of standard output; standard output's own order holds.
    std::vector<ResticMessage> fromStandardOutput;
    std::vector<ResticMessage> fromStandardError;
    // run.messages holds no node or verbose_status line from this snapshots run, and one status:
    // the newest, 0.3, placed where the last status line came.
    for (const auto& message : run.messages) {
        (message.is<ResticItemError>() || message.is<ResticMessage::ExitError>()
             ? fromStandardError
             : fromStandardOutput)
            .push_back(message);
    }
    ResticStatus newest;
    newest.percentDone = 0.3;
    ResticSummary summary;
    summary.filesNew = 2;
    EXPECT_EQ(
        fromStandardOutput,
        (std::vector{ResticMessage::unrecognized("mystery", R"({"message_type":"mystery","x":1})"),
                     ResticMessage::unrecognized("", "plain text"), ResticMessage::status(newest),
                     ResticMessage::summary(summary)}));
    ASSERT_EQ(fromStandardError.size(), 2u);
    EXPECT_TRUE(fromStandardError[0].is<ResticItemError>());
    EXPECT_EQ(fromStandardError[1], ResticMessage::exitError(3, "incomplete"));
}

TEST(ResticDriverTest, TwoMillionStatusLinesLeaveTheDriversMemoryFlat) {
    // A day-long backup prints a status line several times a second: the driver hands each
    // on and keeps only the newest.
    FakeRestic fake(newRestic, R"(
yes '{"message_type":"status","seconds_elapsed":86399,"percent_done":0.5,"total_files":400000,"files_done":200000,"total_bytes":80000000000,"bytes_done":40000000000,"error_count":0,"current_files":["/home/alice/Documents/Projects/2025/quarterly-report-final.pdf","/home/alice/Pictures/Holidays/IMG_4711.JPG"]}' | head -n 2000000
echo '{"message_type":"summary","files_new":1,"snapshot_id":"abc"}')");
    ResticDriver driver(fake.executable(), fake.cache());
    // The allowed growth of resident memory over the whole run, in MiB.
    constexpr double limitMiB = 50;
    const double before = test::residentMiB();
    double peak = before;
    std::int64_t statuses = 0;
    std::stop_source stop;
    // The lambda turns a thrown StowlarkError, as after a stop, into an empty optional, so the
    // memory check still runs before the ASSERT.
    const auto result = [&] {
        try {
            return std::optional(driver.backup(
                fake.repository(), {"/home/alice"}, {}, {}, std::nullopt, false, false,
                [&](const ResticStatus&) {
                    // Memory is sampled every 50000 statuses to keep residentMiB calls few.
                    if (++statuses % 50000 == 0) {
                        peak = std::max(peak, test::residentMiB());
                        // Past the limit the test has failed: it stops restic rather than
                        // letting the memory grow on.
                        if (peak - before > limitMiB) {
                            stop.request_stop();
                        }
                    }
                },
                stop.get_token()));
        } catch (const StowlarkError&) {
            return std::optional<BackupResult>();
        }
    }();
    EXPECT_LT(peak - before, limitMiB);
    ASSERT_TRUE(result.has_value());
    // Every one of the 2000000 statuses reaches the callback, though the driver keeps only the
    // newest.
    EXPECT_EQ(statuses, 2000000);
    EXPECT_EQ(result->snapshotID, "abc");
}

TEST(ResticDriverTest, TwoMillionItemErrorsAreCountedWithoutKeepingThem) {
    // A disk that cannot be read at all gives one error line per file: the first of them
    // are kept to show, the rest only counted.
    FakeRestic fake(newRestic, R"(
seq 2000000 | sed 's|.*|{"message_type":"error","error":{"message":"open /home/alice/Documents/Projects/2025/report-&.pdf: input/output error"},"during":"archival","item":"/home/alice/Documents/Projects/2025/report-&.pdf"}|' >&2
echo '{"message_type":"summary","files_new":1,"snapshot_id":"abc"}'
echo '{"message_type":"exit_error","code":3,"message":"incomplete"}' >&2
exit 3)");
    ResticDriver driver(fake.executable(), fake.cache());
    constexpr double limitMiB = 50;
    const double before = test::residentMiB();
    double peak = before;
    std::int64_t itemErrors = 0;
    std::stop_source stop;
    auto parameters = onRepository(fake);
    parameters.onMessage = [&](const ResticMessage& message) {
        // Item errors are counted through onMessage, which receives every one of them.
        if (message.is<ResticItemError>() && ++itemErrors % 50000 == 0) {
            peak = std::max(peak, test::residentMiB());
            // Past the limit the test has failed: it stops restic rather than letting the
            // memory grow on.
            if (peak - before > limitMiB) {
                stop.request_stop();
            }
        }
    };
    // run() is called directly so the result's unkeptItemErrors can be handed to makeBackupResult.
    const auto run = driver.run(
        ResticCommand::backup({"/home/alice"}, {}, {}, std::nullopt, false, false, false),
        parameters, stop.get_token());
    EXPECT_LT(peak - before, limitMiB);
    ASSERT_EQ(itemErrors, 2000000);
    ASSERT_TRUE(run.error.has_value());
    // A summary followed by exit code 3 after item errors makes IncompleteBackup. Its
    // unreadableCount includes the errors that were only counted, not kept.
    const auto* incomplete = run.error->getIf<StowlarkError::IncompleteBackup>();
    ASSERT_NE(incomplete, nullptr) << run.error->code();
    EXPECT_EQ(incomplete->unreadableCount, 2000000);
    // The result lists 1000 kept paths, starting with report-1 because seq starts at 1, and its
    // count still reaches all 2000000.
    const auto result = makeBackupResult(run.error, run.messages, 1, run.unkeptItemErrors);
    EXPECT_EQ(result.unreadableItems.size(), 1000u);
    EXPECT_EQ(result.unreadableCount(), 2000000);
    EXPECT_EQ(result.unreadableItems.front(), "/home/alice/Documents/Projects/2025/report-1.pdf");
    EXPECT_EQ(result.snapshotID, "abc");
}

// Captured output past capturedOutputLimit makes the driver stop restic without waiting out the
// sleep. It reports malformed output naming the limit, and the captured bytes never exceed the
// limit.
TEST(ResticDriverTest, CapturedOutputBeyondTheLimitStopsResticAsMalformed) {
    FakeRestic fake(newRestic, "head -c 3000000 /dev/zero; exec sleep 30");
    ResticDriver driver(fake.executable(), fake.cache());
    auto parameters = onRepository(fake);
    parameters.capturingStandardOutput = true;
    parameters.capturedOutputLimit = 1024 * 1024;
    const auto start = Clock::now();
    const auto run = driver.run(snapshotsCommand, parameters);
    EXPECT_LT(secondsSince(start), 10);
    EXPECT_EQ(run.error, StowlarkError::malformedResticOutput(
                             "restic printed more than the 1 MiB of output that are read from it"));
    EXPECT_LE(run.rawStdout.value_or("").size(), parameters.capturedOutputLimit);

    // Exactly 1048576 bytes is still accepted: the limit is inclusive, and the NUL bytes come back
    // whole.
    FakeRestic exact(newRestic, "head -c 1048576 /dev/zero");
    ResticDriver exactDriver(exact.executable(), exact.cache());
    auto atTheLimit = onRepository(exact);
    atTheLimit.capturingStandardOutput = true;
    atTheLimit.capturedOutputLimit = 1024 * 1024;
    const auto whole = exactDriver.run(snapshotsCommand, atTheLimit);
    EXPECT_EQ(whole.error, std::nullopt);
    EXPECT_EQ(whole.rawStdout, std::string(1024 * 1024, '\0'));
}

TEST(ResticDriverTest, AnItemErrorIsJudgedOnlyWhenWholeAndNeverAsTheDestinationsState) {
    // A file named like a full destination must not stop the backup, even when its line
    // reaches the driver in two reads.
    const std::string head =
        R"({"message_type":"error","error":{"message":"open /data/Not enough space.txt: )";
    const std::string tail =
        R"(permission denied"},"during":"archival","item":"/data/Not enough space.txt"})";
    struct Case {
        const char* label;
        std::string printing;
    };
    // The three cases are: the line written in two parts with a sleep between them; the line
    // padded past one read with 100000 letters; and the whole line followed by a plain "Fatal"
    // line about a full disk.
    for (const auto& c : std::vector<Case>{
             {"in two writes",
              "printf '%s' '" + head + "' >&2; sleep 1; printf '%s\\n' '" + tail + "' >&2"},
             {"with a path longer than one read",
              "long=$(head -c 100000 /dev/zero | tr '\\0' a); printf '%s%s%s\\n' '" + head +
                  "' \"$long\" '" + tail + "' >&2"},
             {"as plain text after a whole line",
              "printf '%s%s\\n' '" + head + "' '" + tail +
                  "' >&2; echo 'Fatal: unable to save snapshot: no space left on device' >&2; "
                  "exec sleep 30"},
         }) {
        SCOPED_TRACE(c.label);
        FakeRestic fake(newRestic, c.printing + R"(
echo '{"message_type":"summary","files_new":1}'
exit 3)");
        ResticDriver driver(fake.executable(), fake.cache());
        const auto start = Clock::now();
        const auto run = driver.run(snapshotsCommand, onRepository(fake));
        // The third case sleeps for 30 s after its Fatal line, so finishing within 10 s shows that
        // line stopped restic.
        EXPECT_LT(secondsSince(start), 10);
        ASSERT_TRUE(run.error.has_value());
        // Only the plain Fatal line may make DestinationFull. The other cases end as
        // IncompleteBackup, from the summary and exit status 3.
        const bool plainFailure = std::string_view(c.label).starts_with("as plain text");
        EXPECT_EQ(run.error->is<StowlarkError::DestinationFull>(), plainFailure);
        EXPECT_EQ(run.error->is<StowlarkError::IncompleteBackup>(), !plainFailure);
    }
}

// With capturing on, a run that prints nothing on standard output gives an empty string rather
// than no value. The exit error on standard error still reaches onMessage.
TEST(ResticDriverTest, CapturedOutputIsPresentEvenWhenEmpty) {
    FakeRestic fake(newRestic,
                    R"(echo '{"message_type":"exit_error","code":1,"message":"x"}' >&2)");
    ResticDriver driver(fake.executable(), fake.cache());
    auto parameters = onRepository(fake);
    parameters.capturingStandardOutput = true;
    Heard heard;
    heard.listen(driver, parameters);
    const auto run = driver.run(snapshotsCommand, parameters);
    EXPECT_EQ(run.rawStdout, std::string());
    ASSERT_EQ(heard.messageList().size(), 1u);
    EXPECT_TRUE(heard.messageList()[0].is<ResticMessage::ExitError>());
}

TEST(ResticDriverTest, NewerResticsJSONGivesTheResults) {
    // A restore as restic 0.17 and later reports it: each item named, the folders too, and
    // the folders counted as files in the summary. b.txt was there already.
    const test::TemporaryFolder target;
    // The target already holds a.txt, b.txt and the link l before the restore runs.
    test::writeFile(target / "src/docs/a.txt", "");
    test::writeFile(target / "src/docs/b.txt", "");
    fs::create_symlink("a.txt", target / "src/docs/l");
    // The doubled braces are fmt's escapes for literal braces in the JSON.
    const auto item = [](const char* action, const char* path) {
        return fmt::format(R"(echo '{{"message_type":"verbose_status","action":"{}","item":"{}",)"
                           R"("size":0}}')",
                           action, path);
    };
    FakeRestic fake(newRestic, R"(
case $sub in
init) echo '{"message_type":"initialized","id":"5f1c0ffee","repository":"/r"}';;
restore) )" + item("restored", "/src/docs/a.txt") +
                                   "\n" + item("restored", "/src/docs/l") + "\n" +
                                   item("unchanged", "/src/docs/b.txt") + "\n" +
                                   item("deleted", "/src/docs/gone.txt") + "\n" +
                                   item("restored", "/src/docs") + "\n" + item("restored", "/src") +
                                   R"(
  echo '{"message_type":"summary","total_files":6,"files_restored":4,"bytes_restored":42}';;
check) echo '{"message_type":"summary","num_errors":0,"suggest_prune":true}';;
esac)");
    ResticDriver driver(fake.executable(), fake.cache());
    EXPECT_EQ(driver.initializeRepository(fake.repository()), "5f1c0ffee");
    const auto restored = driver.restore(fake.repository(), "abc", target.path(), {}, false);
    // The driver counts from the verbose_status items rather than the summary's 4 and 6. a.txt and
    // l are restored; the two folders and the deleted item are left out. b.txt is added to the
    // total as unchanged. bytesRestored comes from the summary.
    EXPECT_EQ(restored.filesRestored, 2) << "the file and the link, no folder";
    EXPECT_EQ(restored.totalFiles, 3) << "and the file that was there";
    EXPECT_EQ(restored.bytesRestored, 42);
    const auto checked = driver.check(fake.repository(), std::nullopt, false);
    EXPECT_TRUE(checked.isClean());
    EXPECT_TRUE(checked.suggestsPrune);
    // Newer restic prints its init result as JSON, so the driver never falls back to "cat config".
    for (const auto& call : fake.calls()) {
        EXPECT_EQ(std::find(call.begin(), call.end(), "cat"), call.end());
    }
}

// The download limit is passed as the check's sixth argument, here 128. It must appear as
// "--limit-download 128" only on that check's command line and leave the driver's global options
// without a limit.
TEST(ResticDriverTest, ACheckDownloadLimitHoldsForThatCheckOnly) {
    FakeRestic fake(newRestic, R"(
case $sub in
check) echo '{"message_type":"summary","num_errors":0}';;
esac)");
    ResticDriver driver(fake.executable(), fake.cache());
    driver.check(fake.repository(), "5%", false, {}, {}, 128);
    driver.check(fake.repository(), std::nullopt, false);
    EXPECT_FALSE(driver.globalOptions().downloadLimitKiBps.has_value());
    std::vector<std::vector<std::string>> checks;
    for (const auto& call : fake.calls()) {
        if (std::find(call.begin(), call.end(), "check") != call.end()) {
            checks.push_back(call);
        }
    }
    ASSERT_EQ(checks.size(), 2u);
    const auto limit = std::find(checks[0].begin(), checks[0].end(), "--limit-download");
    ASSERT_NE(limit, checks[0].end());
    EXPECT_EQ(*std::next(limit), "128");
    EXPECT_EQ(std::find(checks[1].begin(), checks[1].end(), "--limit-download"), checks[1].end());
}

TEST(ResticDriverTest, OldResticsInitIsReadFromTheConfiguration) {
    // 0.14.0 prints its init result as plain text, so the driver reads the whole ID from "cat
    // config". That call goes out with "--option s3.retries=1", and the ID comes back in full
    // rather than the shortened one in the text.
    FakeRestic fake(oldRestic, R"(
case $sub in
init) echo 'created restic repository 3874439519 at /r';;
cat) printf '{\n  "version": 2,\n  "id": "3874439519aa",\n  "chunker_polynomial": "3a"\n}\n';;
esac)");
    ResticDriver driver(fake.executable(), fake.cache());
    EXPECT_EQ(driver.initializeRepository(fake.repository()), "3874439519aa");
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(contains(calls[1], {"--option", "s3.retries=1", "cat", "config"}));

    // Newer restic is expected to print JSON, so the same plain-text line must throw.
    FakeRestic newer(newRestic, "echo 'created restic repository 3874439519 at /r'");
    ResticDriver newDriver(newer.executable(), newer.cache());
    EXPECT_THROW(newDriver.initializeRepository(newer.repository()), StowlarkError);
}

TEST(ResticDriverTest, StreamListStopsResticWhenTheNodeFunctionSaysSo) {
    FakeRestic fake(newRestic, R"(
for i in $(seq 1 500); do
  echo "{\"message_type\":\"node\",\"name\":\"f$i\",\"type\":\"file\",\"path\":\"/f$i\"}"
done
exec sleep 30)");
    ResticDriver driver(fake.executable(), fake.cache());
    int seen = 0;
    const auto start = Clock::now();
    // The node callback returns false on the first node. The listing must then stop with one node
    // seen, well within the fake's 30 s sleep.
    driver.streamList(fake.repository(), "abc", std::nullopt, true, [&](const ResticNode&) {
        ++seen;
        return false;
    });
    EXPECT_EQ(seen, 1);
    EXPECT_LT(secondsSince(start), 10);
}

TEST(ResticDriverTest, StreamListReportsFailuresAndMissingSnapshots) {
    struct Case {
        const char* label;
        std::string body;
    };
    // Both cases must throw. One fails after a node was already printed. The other writes restic
    // 0.14's "Ignoring" line for an unknown snapshot and exits with status 0.
    for (const auto& c : std::vector<Case>{
             {"restic fails",
              R"(echo '{"message_type":"node","name":"a","type":"file","path":"/a"}'
                 echo 'Fatal: wrong password or no key found' >&2; exit 1)"},
             {"restic 0.14 ignores the snapshot",
              R"(echo 'Ignoring "abc": no matching ID found for prefix "abc"' >&2)"},
         }) {
        SCOPED_TRACE(c.label);
        FakeRestic fake(newRestic, c.body);
        ResticDriver driver(fake.executable(), fake.cache());
        EXPECT_THROW(driver.list(fake.repository(), "abc", std::nullopt, true), StowlarkError);
    }
}

TEST(ResticDriverTest, ForgetRefusesAPolicyThatKeepsNothingBeforeResticStarts) {
    // The executable does not exist, so the refusal error shows the policy was judged before any
    // process started.
    ResticDriver missing("/nonexistent/restic", "/nonexistent/cache");
    try {
        missing.forget({"/r", "pw", {}}, RetentionPolicy{}, std::nullopt, false, false);
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        EXPECT_EQ(error, StowlarkError::resticFailed(
                             0, "refusing to run forget with a policy that would keep no "
                                "snapshots"));
    }

    FakeRestic fake(newRestic, "exit 0");
    ResticDriver driver(fake.executable(), fake.cache());
    // An empty keepWithin still counts as a keep rule and is passed on as an empty argument.
    RetentionPolicy within;
    within.keepWithin = "";
    driver.forget(fake.repository(), within, std::nullopt, false, false);
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_TRUE(contains(fake.calls()[0], {"forget", "--keep-within", ""}));
}

TEST(ResticDriverTest, DumpWritesANewFileAndNeverOverwrites) {
    FakeRestic fake(newRestic, "printf 'dumped\\0bytes'");
    ResticDriver driver(fake.executable(), fake.cache());
    const auto destination = fake.folder() / "out.bin";
    {
        // With the umask at 0, the 0600 mode checked below comes from the driver, not the process
        // defaults.
        const test::ScopedUmask open(0);
        driver.dump(fake.repository(), "abc", "/a", destination);
    }
    // The length is given because the content holds a NUL byte.
    EXPECT_EQ(test::readFile(destination), std::string("dumped\0bytes", 12));
    EXPECT_EQ(test::modeOf(destination), 0600u);

    test::writeFile(destination, "kept");
    // An existing destination makes dump throw a filesystem error and leaves its content
    // unchanged.
    EXPECT_THROW(driver.dump(fake.repository(), "abc", "/a", destination), fs::filesystem_error);
    EXPECT_EQ(test::readFile(destination), "kept");

    // Written as restic prints it: a failed run leaves nothing behind.
    FakeRestic failing(
        newRestic, "printf 'partial'; echo 'Fatal: wrong password or no key found' >&2; exit 1");
    ResticDriver failingDriver(failing.executable(), failing.cache());
    const auto partial = failing.folder() / "partial.bin";
    EXPECT_THROW(failingDriver.dump(failing.repository(), "abc", "/a", partial), StowlarkError);
    EXPECT_FALSE(fs::exists(partial));
}

TEST(ResticDriverTest, DumpPassesAFileLargerThanAnyCaptureThrough) {
    // 300000000 bytes, far past the 1 MiB capture limit used elsewhere, must reach the file whole
    // because dump output goes to the file rather than into memory.
    FakeRestic fake(newRestic, "head -c 300000000 /dev/zero");
    ResticDriver driver(fake.executable(), fake.cache());
    const auto destination = fake.folder() / "large.bin";
    driver.dump(fake.repository(), "abc", "/a", destination);
    EXPECT_EQ(fs::file_size(destination), 300000000u);
}

} // namespace
} // namespace stowlark
