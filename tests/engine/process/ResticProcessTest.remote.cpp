#include "engine/process/ResticProcess.hpp"

#include "tests/support/HungMount.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// isPresent is whether the process is there, running or ended, and not reaped yet.
bool isPresent(std::int32_t process) {
    return std::filesystem::exists("/proc/" + std::to_string(process));
}

// waitsOnFuse is whether the process waits for a FUSE server's answer.
bool waitsOnFuse(std::int32_t process) {
    std::ifstream wchan("/proc/" + std::to_string(process) + "/wchan");
    std::string function;
    return std::getline(wchan, function) && function == "request_wait_answer";
}

// OnExit runs its function when it goes away, however the test ends.
struct OnExit {
    std::function<void()> run;
    ~OnExit() { run(); }
};

ResticProcessConfiguration shell(const std::string& script) {
    return ResticProcessConfiguration{"/bin/sh",    {"-c", script}, {},           std::nullopt,
                                      std::nullopt, std::nullopt,   std::nullopt, 0.3};
}

// waitUntil polls the condition until it holds or a minute has passed.
template <typename Condition> bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 1min;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A stopped run whose restic waits in a call on a mount whose server stopped answering, where
// even the kill cannot end it, ends once the kill has had its time: told as stopped and left
// running, with what restic printed before. restic is reaped, and whenEnded told, only once
// the mount lets it go; a run on another folder meanwhile starts and ends as usual.
TEST(ResticProcessHungTest, AStoppedRunThatAFolderHoldsEndsAndLeavesResticToBeReapedLater) {
    test::TemporaryFolder folder;
    test::HungMount mount(folder / "share");
    const auto configuration =
        shell("echo started; exec cat '" + (mount.folder() / "config").string() + "'");
    ResticProcess held(configuration);
    std::string output;
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] {
        return held.run([&](std::string_view chunk) { output.append(chunk); }, nullptr,
                        stop.get_token());
    });
    // A failed expectation leaves no run waiting on the mount.
    const OnExit letGo{[&] { mount.release(); }};
    ASSERT_TRUE(waitUntil([&] { return held.processIdentifier().has_value(); }));
    const auto process = *held.processIdentifier();
    // Taken by the server, the request can no longer be given up, even by a killed restic.
    ASSERT_TRUE(waitUntil([&] { return waitsOnFuse(process) && mount.requestsTaken() > 0; }))
        << "restic waits in the mount";

    stop.request_stop();
    ASSERT_EQ(running.wait_for(1min), std::future_status::ready) << "the run does not wait";
    const auto outcome = running.get();
    EXPECT_TRUE(outcome.wasCanceled);
    EXPECT_TRUE(outcome.leftRunning);
    EXPECT_FALSE(outcome.isSuccess());
    EXPECT_EQ(output, "started\n");
    EXPECT_GE(outcome.duration, configuration.terminationGracePeriod + ResticProcess::reapWait);
    EXPECT_FALSE(held.isRunning());
    EXPECT_TRUE(isPresent(process)) << "killed, restic is still there to be reaped";
    const auto reaped = std::make_shared<std::promise<void>>();
    auto ended = reaped->get_future();
    held.whenEnded([reaped] { reaped->set_value(); });

    ResticProcess other(shell("echo fine"));
    std::string otherOutput;
    const auto otherOutcome =
        other.run([&](std::string_view chunk) { otherOutput.append(chunk); }, nullptr);
    EXPECT_TRUE(otherOutcome.isSuccess());
    EXPECT_FALSE(otherOutcome.leftRunning);
    EXPECT_EQ(otherOutput, "fine\n");
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);

    mount.release();
    EXPECT_EQ(ended.wait_for(1min), std::future_status::ready);
    EXPECT_TRUE(waitUntil([&] { return !isPresent(process); })) << "reaped";
}

} // namespace
} // namespace stowlark
