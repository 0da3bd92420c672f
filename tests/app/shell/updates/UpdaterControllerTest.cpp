/*
 * Tests that UpdaterController starts and queries its update framework only when given a usable
 * signing key, logs a framework that fails to start, and holds a relaunch back while backups run.
 * Each test builds a controller through make, which wires in a counting fake framework and
 * callbacks that record busy checks, log lines and alerts into the fixture's fields, so the
 * assertions read those fields afterwards. The relaunch tests drive the Qt event loop with
 * runUntil or runFor so that the controller's timed re-checks can fire.
 */
#include "app/shell/updates/UpdaterController.hpp"

#include "app/shell/updates/UpdateFramework.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// A framework that counts what it is asked; startUpdater fails with `startFailure` when set.
struct FakeFramework final : UpdateFramework {
    // Calls is held through a shared_ptr by both the fixture and the fake, so the counts stay
    // readable after the controller that owns the fake is gone.
    struct Calls {
        int starts = 0;
        int checks = 0;
    };
    explicit FakeFramework(std::shared_ptr<Calls> calls, std::string startFailure = {})
        : calls(std::move(calls)), startFailure(std::move(startFailure)) {}
    void startUpdater() override {
        ++calls->starts;
        // The start is counted before the throw, so a failing start still shows in starts; an
        // empty startFailure means the start succeeds.
        if (!startFailure.empty()) {
            throw std::runtime_error(startFailure);
        }
    }
    void checkForUpdates() override { ++calls->checks; }

    std::shared_ptr<Calls> calls;
    std::string startFailure;
};

struct Alert {
    QString message;
    QString informativeText;
};

class UpdaterControllerTest : public ::testing::Test {
protected:
    // A nullopt key stands for a build with no key at all, unlike an empty or non-text value.
    std::unique_ptr<UpdaterController> make(std::optional<QVariant> key,
                                            std::string startFailure = {}) {
        UpdaterController::Options options;
        options.signingKey = std::move(key);
        options.framework = std::make_unique<FakeFramework>(calls, std::move(startFailure));
        // The flag is read at each call rather than when make ran, so a test can flip isBusy after
        // postponeRelaunch and the controller's next re-check sees it.
        options.isBusy = [this] {
            ++busyChecks;
            return isBusy;
        };
        options.writeSystemLog = [this](const QString& line) { log.push_back(line); };
        options.showAlert = [this](const QString& message, const QString& informative) {
            alerts.push_back({message, informative});
        };
        // A short interval lets several re-checks happen within the tests' brief waits.
        options.recheckInterval = 10ms;
        return std::make_unique<UpdaterController>(std::move(options));
    }

    std::shared_ptr<FakeFramework::Calls> calls = std::make_shared<FakeFramework::Calls>();
    bool isBusy = false;
    int busyChecks = 0;
    std::vector<QString> log;
    std::vector<Alert> alerts;
};

// Runs the event loop until `done` holds or a generous time has passed.
template <typename Predicate> bool runUntil(Predicate done) {
    // After the 30-second deadline done() is asked once more, so a condition met on the last pass
    // still counts; the 10 ms cap on processEvents keeps done() checked between events.
    const QDeadlineTimer deadline(30'000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// runFor always waits the whole duration, to show that nothing more happens in it.
void runFor(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST_F(UpdaterControllerTest, WithoutAUsableKeyNothingStartsAndCheckingExplainsWhy) {
    const struct {
        const char* label;
        std::optional<QVariant> key;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", QVariant(QString())},
        {"not text", QVariant(42)},
        {"placeholder", QVariant(QStringLiteral("REPLACE_AT_RELEASE"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        *calls = {};
        log.clear();
        alerts.clear();
        const auto controller = make(c.key);
        // A start and a check together must yield exactly one log line and one alert, and no call
        // reaches the framework.
        controller->start();
        controller->checkForUpdates();

        EXPECT_EQ(calls->starts, 0);
        EXPECT_EQ(calls->checks, 0);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].contains("update signing key has not been set")) << log[0].toStdString();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Updates are not available in this build");
        EXPECT_EQ(alerts[0].informativeText,
                  "This copy of Stowlark was built without an update signing key, so it "
                  "cannot verify that an update really came from us.");
    }
}

TEST_F(UpdaterControllerTest, WithAKeyTheFrameworkStartsAndChecks) {
    const auto controller = make(QVariant(QStringLiteral("pG1lI4zS…")));
    controller->start();
    controller->checkForUpdates();
    EXPECT_EQ(calls->starts, 1);
    EXPECT_EQ(calls->checks, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(controller->systemProfileKeys().isEmpty());
}

TEST_F(UpdaterControllerTest, AFrameworkThatCannotStartIsLoggedAndStillAnswersChecks) {
    // The fake throws on start; the message must be logged with the application's prefix while
    // checks still reach the framework.
    const auto controller = make(QVariant(QStringLiteral("key")), "the feed address is missing");
    controller->start();
    controller->checkForUpdates();
    EXPECT_EQ(log, std::vector<QString>{"Stowlark: the updater could not start: the feed address "
                                        "is missing"});
    EXPECT_EQ(calls->checks, 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(UpdaterControllerTest, RelaunchesAtOnceWhenNoBackupRuns) {
    const auto controller = make(QVariant(QStringLiteral("key")));
    bool proceeded = false;
    // False tells the caller not to wait; the continuation is then never run, even with 100 ms of
    // events afterwards.
    EXPECT_FALSE(controller->postponeRelaunch([&] { proceeded = true; }));
    runFor(100ms);
    EXPECT_FALSE(proceeded) << "the framework relaunches itself; the continuation is not kept";
}

TEST_F(UpdaterControllerTest, AHeldBackRelaunchProceedsOnceBackupsHaveEnded) {
    const auto controller = make(QVariant(QStringLiteral("key")));
    isBusy = true;
    int proceeded = 0;
    EXPECT_TRUE(controller->postponeRelaunch([&] { ++proceeded; }));
    // Four polls of isBusy show the controller keeps re-checking while backups run.
    ASSERT_TRUE(runUntil([&] { return busyChecks >= 4; }));
    EXPECT_EQ(proceeded, 0) << "held back while backups run, however often it asks";

    // The backups end and nothing else happens in the application: the next re-check sees
    // it, since it asks whether backups run now rather than what was true at an activation.
    isBusy = false;
    ASSERT_TRUE(runUntil([&] { return proceeded > 0; }));
    // The poll count at the moment of proceeding lets the next 100 ms show that polling stopped
    // and the continuation ran only once.
    const int checksWhenDone = busyChecks;
    runFor(100ms);
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(busyChecks, checksWhenDone) << "no re-checks after proceeding";
}

} // namespace
} // namespace stowlark
