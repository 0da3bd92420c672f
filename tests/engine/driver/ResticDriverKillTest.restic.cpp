#include "engine/driver/ResticDriver.hpp"

#include "engine/process/ChildProcess.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* password = "kill test password";
// Set in the environment of this program when it stands in for the application.
constexpr const char* operationVariable = "STOWLARK_KILL_OPERATION";
constexpr const char* folderVariable = "STOWLARK_KILL_FOLDER";
constexpr const char* resticVariable = "STOWLARK_KILL_RESTIC";
// How many kills a run makes per engine; 50 by hand, fewer in the tier.
constexpr const char* countVariable = "STOWLARK_KILL_COUNT";
constexpr const char* operations[] = {"backup", "check", "list"};

// runOperationUntilKilled is the stand-in application: it runs one operation through the
// driver over and over, as the application would, until it is killed.
[[noreturn]] void runOperationUntilKilled(const std::string& operation) {
    const fs::path folder = std::getenv(folderVariable);
    ResticDriver driver(std::getenv(resticVariable), folder / "cache");
    const ResticRepositoryReference repository{(folder / operation).string(), password, {}};
    for (;;) {
        try {
            // A killed check leaves its exclusive lock behind.
            driver.unlock(repository, false);
            if (operation == "backup") {
                driver.backup(repository, {(folder / "source").string()}, {}, {}, std::nullopt,
                              false, false);
            } else if (operation == "check") {
                driver.check(repository, std::nullopt, false);
            } else {
                driver.list(repository, "latest", std::nullopt, true);
            }
        } catch (const std::exception&) {
        }
    }
}

// Runs before the tests are registered: a run as the stand-in never reaches them.
[[maybe_unused]] const bool standsInForTheApplication = [] {
    if (const char* operation = std::getenv(operationVariable)) {
        runOperationUntilKilled(operation);
    }
    return false;
}();

// readWhole reads a file of /proc; a process that ends meanwhile gives what was read.
std::string readWhole(const fs::path& path) {
    std::string text;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return text;
    }
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

// Leftover is a running process that belongs to one kill's stand-in.
struct Leftover {
    pid_t process;
    std::string commandLine;
};

// processesMarkedWith lists the processes other than this one whose command line or
// environment holds the marker; restic passes its environment on to what it runs, so the
// password command and every other helper carry it too. Zombies show neither and do not
// count: they run nothing.
std::vector<Leftover> processesMarkedWith(const std::string& marker) {
    std::vector<Leftover> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t process = std::stoi(name);
        if (process == ::getpid()) {
            continue;
        }
        auto commandLine = readWhole(entry.path() / "cmdline");
        if (commandLine.find(marker) != std::string::npos ||
            readWhole(entry.path() / "environ").find(marker) != std::string::npos) {
            std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
            found.push_back({process, std::move(commandLine)});
        }
    }
    return found;
}

int killCount() {
    const char* value = std::getenv(countVariable);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 12;
}

TEST(ResticDriverKillTest, NoResticOrHelperOutlivesAKilledApplication) {
    // The application is killed at a random moment in the first second of a backup, a check
    // or a listing (each after an unlock); 10 s later nothing it started may run. restic 0.18 once
    // waited for ever for a password whose writer had died.
    test::TemporaryFolder folder;
    const auto marker = folder.path().string();
    test::SourceTree::write(folder / "source");
    {
        ResticDriver driver(test::resticExecutable, folder / "cache");
        const ResticRepositoryReference repository{(folder / "backup").string(), password, {}};
        driver.initializeRepository(repository);
        driver.backup(repository, {(folder / "source").string()}, {}, {}, std::nullopt, false,
                      false);
    }
    for (const char* copy : {"check", "list"}) {
        fs::copy(folder / "backup", folder / copy, fs::copy_options::recursive);
    }

    std::random_device seeds;
    const auto seed = seeds();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 999);
    const int kills = killCount();
    int runningAtTheKill = 0;
    auto longestUntilNoneLeft = 0ms;
    std::cout << "restic " << test::resticExecutable << ", seed " << seed << '\n';
    for (int kill = 0; kill < kills; ++kill) {
        const std::string operation = operations[kill % std::size(operations)];
        SCOPED_TRACE("kill " + std::to_string(kill) + " during " + operation);
        const char* home = std::getenv("HOME");
        auto application = ChildProcess::launch("/proc/self/exe", {},
                                                {{"PATH", "/usr/bin:/bin"},
                                                 {"HOME", home != nullptr ? home : "/"},
                                                 {operationVariable, operation},
                                                 {folderVariable, marker},
                                                 {resticVariable, test::resticExecutable}});
        // The moment counts from restic's first start, however long a busy machine takes to
        // start the stand-in.
        const auto started = std::chrono::steady_clock::now();
        while (processesMarkedWith(marker).size() < 2) {
            ASSERT_LT(std::chrono::steady_clock::now() - started, 60s) << "restic never started";
            std::this_thread::sleep_for(2ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        runningAtTheKill += processesMarkedWith(marker).size() > 1 ? 1 : 0;
        ::kill(application->processIdentifier(), SIGKILL);
        application->waitForTermination();

        const auto killedAt = std::chrono::steady_clock::now();
        auto left = processesMarkedWith(marker);
        while (!left.empty() && std::chrono::steady_clock::now() - killedAt < 10s) {
            std::this_thread::sleep_for(20ms);
            left = processesMarkedWith(marker);
        }
        longestUntilNoneLeft =
            std::max(longestUntilNoneLeft, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - killedAt));
        for (const auto& leftover : left) {
            ADD_FAILURE() << "still running 10 s after the kill: " << leftover.process << " "
                          << leftover.commandLine;
            ::kill(leftover.process, SIGKILL);
        }
    }
    std::cout << kills << " kills, " << runningAtTheKill
              << " with restic or its helper running at the kill; the last one ended "
              << longestUntilNoneLeft.count() << " ms after its kill at most\n";
}

} // namespace
} // namespace stowlark
