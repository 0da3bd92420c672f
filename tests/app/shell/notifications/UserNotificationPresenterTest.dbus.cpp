/*
 * Drives UserNotificationPresenter against a python-dbusmock notification server on the session
 * bus and checks what reaches that server. Each test presents notifications, then reads the
 * server's logged Notify calls back through the mock's GetMethodCalls method. It runs the Qt event
 * loop while waiting, because the presenter's calls and the server's answers travel
 * asynchronously. The fixture starts the mock before building the presenter. The tests cover
 * posted fields and hints, replacement of a notification with the same identity, dropping of
 * waiting notifications, body escaping by server capability, which ActionInvoked signals emit
 * chosen, and a missing service.
 */
#include "app/shell/notifications/UserNotificationPresenter.hpp"

#include "app/model/ApplicationID.hpp"

#include "core/system/Clock.hpp"
#include "proof/notifications/NotificationPolicy.hpp"
#include "tests/support/DBusMock.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace stowlark {
namespace {

// The mock is started under this bus name, and the test's queries and emitted signals address this
// object path.
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// One Notify call as the notification server received it.
struct NotifyCall {
    QString appName;
    // Zero asks the server for a new notification; otherwise this is the server's number of the
    // notification to replace.
    quint32 replacesID = 0;
    QString appIcon;
    QString summary;
    QString body;
    // A flat list of alternating action keys and labels.
    QStringList actions;
    QVariantMap hints;
    // By the notification specification, -1 leaves the expiry to the server.
    qint32 expireTimeout = 0;
};

// Strips one QDBusVariant wrapper if there is one, since the mock's log may hand back arguments
// boxed as variants. Plain values pass through unchanged.
QVariant unwrapped(QVariant value) {
    if (value.canConvert<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// The server's Notify calls so far, read from python-dbusmock's call log.
std::vector<NotifyCall> notifyCalls() {
    // Asks the mock for its record of Notify calls. The reply is one array of (timestamp, argument
    // list) structures, read in order below.
    QDBusMessage query = QDBusMessage::createMethodCall(service, objectPath,
                                                        QStringLiteral("org.freedesktop.DBus.Mock"),
                                                        QStringLiteral("GetMethodCalls"));
    query << QStringLiteral("Notify");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(query);
    // An error reply is reported as a test failure and yields an empty list, so callers see zero
    // calls.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "GetMethodCalls: " << reply.errorMessage().toStdString();
        return {};
    }
    std::vector<NotifyCall> calls;
    const auto log = reply.arguments().at(0).value<QDBusArgument>();
    log.beginArray();
    while (!log.atEnd()) {
        quint64 timestamp = 0;
        QVariantList arguments;
        log.beginStructure();
        log >> timestamp >> arguments;
        log.endStructure();
        // Notify takes app name, replaces id, icon, summary, body, actions, hints and timeout,
        // matched by position below. A malformed entry fails the test, but the remaining entries
        // are still read.
        if (arguments.size() != 8) {
            ADD_FAILURE() << "Notify takes 8 arguments, got " << arguments.size();
            continue;
        }
        NotifyCall call;
        call.appName = unwrapped(arguments[0]).toString();
        call.replacesID = unwrapped(arguments[1]).toUInt();
        call.appIcon = unwrapped(arguments[2]).toString();
        call.actions = unwrapped(arguments[5]).toStringList();
        call.summary = unwrapped(arguments[3]).toString();
        call.body = unwrapped(arguments[4]).toString();
        // Hints arrive as a D-Bus a{sv} dictionary, which qdbus_cast unpacks into a map.
        call.hints = qdbus_cast<QVariantMap>(unwrapped(arguments[6]));
        call.expireTimeout = unwrapped(arguments[7]).toInt();
        calls.push_back(call);
    }
    log.endArray();
    return calls;
}

// Runs the event loop, so that the presenter's answers arrive, until the server has had
// `count` calls; generous for a loaded machine.
std::vector<NotifyCall> waitForCalls(std::size_t count) {
    // 30,000 ms. The loop returns as soon as the count is reached, so the deadline only costs time
    // when calls are missing, and the caller's size assertion then reports the shortfall.
    const QDeadlineTimer deadline(30'000);
    auto calls = notifyCalls();
    while (calls.size() < count && !deadline.hasExpired()) {
        // Processing events delivers the server's answers to the presenter. A presenter waiting on
        // an answer sends its held-back call only after that answer is processed here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A short sleep between polls keeps the GetMethodCalls queries from spinning.
        QThread::msleep(10);
        calls = notifyCalls();
    }
    return calls;
}

// Lets the presenter's outstanding calls arrive, so that a missing call is really missing.
void settle() {
    // Runs a fixed half second of event processing with no early exit, so a test expecting no
    // further call can check the final count afterwards.
    const QDeadlineTimer deadline(500);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Every notification built here goes to the "health" destination, which the first test reads back
// from the x-stowlark-destination hint.
StowlarkNotification notification(StowlarkNotification::Kind kind, const RepositoryID& repository,
                                  std::string title, std::string body) {
    StowlarkNotification made;
    made.kind = kind;
    made.repositoryID = repository;
    made.title = std::move(title);
    made.body = std::move(body);
    made.destination = "health";
    return made;
}

class UserNotificationPresenterTest : public ::testing::Test {
protected:
    // Declared before the presenter, so the service exists when the presenter is built.
    // Destruction runs in reverse, removing the presenter first.
    test::DBusMock server{"notification_daemon", service.toStdString()};
    UserNotificationPresenter presenter{QDBusConnection::sessionBus()};
    // Two distinct repositories give notifications of the same kind different identities, so one
    // does not replace the other.
    RepositoryID studio = RepositoryID::random();
    RepositoryID office = RepositoryID::random();
};

TEST_F(UserNotificationPresenterTest, PostsTheTitleBodyAndSectionAsANewNotification) {
    presenter.present(notification(StowlarkNotification::Kind::drillFailed, studio,
                                   "A restore test failed", "3 files did not match."));

    const auto calls = waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].appName, "Stowlark");
    // A new notification asks for no replacement.
    EXPECT_EQ(calls[0].replacesID, 0u);
    EXPECT_EQ(calls[0].summary, "A restore test failed");
    EXPECT_EQ(calls[0].body, "3 files did not match.");
    EXPECT_EQ(calls[0].hints.value("x-stowlark-destination").toString(), "health");
    EXPECT_EQ(calls[0].hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(calls[0].expireTimeout, -1);
}

TEST_F(UserNotificationPresenterTest, NamesTheLauncherEntryAndIconAndOffersTheDefaultAction) {
    presenter.present(notification(StowlarkNotification::Kind::drillFailed, studio,
                                   "A restore test failed", "3 files did not match."));
    const auto calls = waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // Both the desktop-entry hint and the icon name are the application ID.
    EXPECT_EQ(calls[0].hints.value("desktop-entry").toString(), applicationID);
    EXPECT_EQ(calls[0].appIcon, applicationID);
    // Actions come in pairs of key and label.
    ASSERT_EQ(calls[0].actions.size(), 2);
    EXPECT_EQ(calls[0].actions[0], "default");
    EXPECT_FALSE(calls[0].actions[1].isEmpty());
}

// The presenter counts a notification as its own once the service's answer is in, which it
// shows by replacing that notification with the number the answer gave. From then on the
// service's signals reach it in the order they were sent: a choice that must not count is
// followed by one that must, and once that one has counted, the first has been read too.
TEST_F(UserNotificationPresenterTest, OnlyChoosingOneOfItsOwnShownNotificationsCounts) {
    using Kind = StowlarkNotification::Kind;
    // Counts emissions of chosen. It is reset before each pair of signals.
    int chosen = 0;
    QObject::connect(&presenter, &UserNotificationPresenter::chosen, [&] { ++chosen; });
    // Emits ActionInvoked with signature "us": the server's notification number and the action
    // key.
    const auto choose = [&](std::uint32_t serverID, const char* action) {
        server.emitSignal(objectPath.toStdString(), service.toStdString(), "ActionInvoked", "us",
                          {serverID, std::string(action)});
    };
    // True once chosen has been emitted at least once within test::waitFor's limit.
    const auto counted = [&] { return test::waitFor([&] { return chosen > 0; }); };
    presenter.present(notification(Kind::firstFailure, studio, "Backup failed", "Gone."));
    presenter.present(notification(Kind::firstFailure, studio, "Backup failed", "Still gone."));
    auto calls = waitForCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    // The mock numbers the first notification 1; another application's would be 2.
    ASSERT_EQ(calls[1].replacesID, 1u);
    struct Case {
        const char* what;
        std::uint32_t serverID;
        const char* action;
    };
    // The first case uses number 2, which none of this presenter's notifications holds yet. The
    // second uses the presenter's own number 1 with a key other than "default".
    for (const auto& c : {Case{"another application's notification", 2, "default"},
                          Case{"an action other than the default", 1, "open-log"}}) {
        SCOPED_TRACE(c.what);
        chosen = 0;
        choose(c.serverID, c.action);
        choose(1, "default");
        ASSERT_TRUE(counted());
        EXPECT_EQ(chosen, 1) << "only the choice of this presenter's notification counts";
    }

    // Once the service has closed it, the number may be another application's. The
    // presenter's next notification is numbered 2.
    presenter.present(notification(Kind::firstFailure, office, "Backup failed", "Gone."));
    presenter.present(notification(Kind::firstFailure, office, "Backup failed", "Still gone."));
    calls = waitForCalls(4);
    ASSERT_EQ(calls.size(), 4u);
    // The server numbered the office notifications 2, and the replacement targets it, so number 2
    // now belongs to the presenter.
    ASSERT_EQ(calls[3].replacesID, 2u);
    // Signature "uu": its first argument closes notification 1, after which only number 2 still
    // belongs to the presenter.
    server.emitSignal(objectPath.toStdString(), service.toStdString(), "NotificationClosed", "uu",
                      {1u, 2u});
    chosen = 0;
    // Choosing 1 must now be ignored and choosing 2 must count, so exactly one emission is
    // expected.
    choose(1, "default");
    choose(2, "default");
    ASSERT_TRUE(counted());
    EXPECT_EQ(chosen, 1) << "the closed notification's number no longer counts";
}

TEST_F(UserNotificationPresenterTest, ALaterNotificationWithTheSameIdReplacesTheEarlierOne) {
    using Kind = StowlarkNotification::Kind;
    // Presented back to back: the second is handed over before the server has answered the
    // first, and must still replace it rather than stand beside it.
    presenter.present(notification(Kind::firstFailure, studio, "Backup failed", "First."));
    presenter.present(notification(Kind::firstFailure, studio, "Backup failed", "Second."));
    presenter.present(notification(Kind::firstFailure, office, "Backup failed", "Other disk."));
    presenter.present(notification(Kind::omittedFiles, studio, "Some files were skipped", ""));

    auto calls = waitForCalls(4);
    ASSERT_EQ(calls.size(), 4u);
    // The server numbers new notifications from 1 in the order it receives them.
    EXPECT_EQ(calls[0].body, "First.");
    EXPECT_EQ(calls[0].replacesID, 0u);
    // The office notification has another repository, so it goes out at once as a new notification
    // and is numbered 2.
    EXPECT_EQ(calls[1].body, "Other disk.");
    EXPECT_EQ(calls[1].replacesID, 0u);
    EXPECT_EQ(calls[2].summary, "Some files were skipped");
    EXPECT_EQ(calls[2].body, "") << "an empty body is posted as it is";
    EXPECT_EQ(calls[2].replacesID, 0u);
    // "Second." was held until the server answered "First.". It therefore arrives after the other
    // new notifications and replaces number 1.
    EXPECT_EQ(calls[3].body, "Second.");
    EXPECT_EQ(calls[3].replacesID, 1u);

    // Lets the presenter take in every answer, so its next office notification knows number 2 and
    // replaces it.
    settle();
    presenter.present(notification(Kind::firstFailure, office, "Backup failed", "Again."));
    calls = waitForCalls(5);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].body, "Again.");
    EXPECT_EQ(calls[4].replacesID, 2u);
}

TEST_F(UserNotificationPresenterTest, OnlyTheNewestOfSeveralWaitingNotificationsIsPosted) {
    using Kind = StowlarkNotification::Kind;
    // All three share kind and repository. The first goes out at once, and each later one waits
    // for its answer, displacing the one waiting before it.
    for (const char* body : {"One.", "Two.", "Three."}) {
        presenter.present(notification(Kind::destinationFull, studio, "Destination full", body));
    }
    // Waiting for two calls and then settling leaves time for a third call, which must not come,
    // to show up.
    auto calls = waitForCalls(2);
    settle();
    calls = notifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].body, "One.");
    EXPECT_EQ(calls[1].body, "Three.");
    EXPECT_EQ(calls[1].replacesID, 1u);
}

TEST_F(UserNotificationPresenterTest, TheBodyIsEscapedForAServiceThatReadsItAsMarkup) {
    // The template's service says "body-markup", as the desktops' services do.
    presenter.present(notification(StowlarkNotification::Kind::firstFailure, studio,
                                   "Backup of <Studio> failed",
                                   "“<img src=\"/etc/passwd\"> & Co” could not be read."));
    const auto calls = waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "Backup of <Studio> failed") << "the title is never markup";
    // &, <, > and the straight double quote become entities, while the curly quotes are not markup
    // characters and stay as they are.
    EXPECT_EQ(calls[0].body,
              "“&lt;img src=&quot;/etc/passwd&quot;&gt; &amp; Co” could not be read.");
}

TEST(UserNotificationPresenterPlainTextTest, TheBodyGoesAsItIsToAServiceThatShowsPlainText) {
    // This mock's capabilities lack body-markup, so the presenter must send the body without
    // escaping.
    const test::DBusMock server("notification_daemon", service.toStdString(),
                                R"({"capabilities": "body actions"})");
    UserNotificationPresenter presenter(QDBusConnection::sessionBus());
    presenter.present(notification(StowlarkNotification::Kind::firstFailure, RepositoryID::random(),
                                   "Backup failed", "“<Studio> & Co” could not be read."));
    const auto calls = waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, "“<Studio> & Co” could not be read.");
}

TEST_F(UserNotificationPresenterTest, PostsWhatThePolicyPostsAndNothingWhenItSaysNo) {
    // A TestClock fixed at one moment lets the second evaluation happen exactly an hour after the
    // first.
    const auto clock = std::make_shared<TestClock>(dateFromUnixSeconds(1'710'504'000));
    const NotificationPolicy policy(clock);
    Repository repository;
    repository.id = studio;
    repository.name = "Studio Disk";
    HealthAssessment assessment;
    assessment.state = HealthState::failed;
    assessment.findings = {{HealthFinding::Kind::drillFailed, HealthState::failed,
                            "The last restore test failed.", "Run one again."}};

    // The first evaluation starts with empty history and posts the drill failure. Its history is
    // passed to the second evaluation, an hour later, which must post nothing.
    auto first = policy.evaluate(repository, assessment, 0, {});
    for (const auto& posted : first.notifications) {
        presenter.present(posted);
    }
    clock->advance(3600);
    const auto second = policy.evaluate(repository, assessment, 0, first.history);
    for (const auto& posted : second.notifications) {
        presenter.present(posted);
    }

    // Waiting for one call and then settling leaves time for an unwanted second call before the
    // count is checked.
    waitForCalls(1);
    settle();
    const auto calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "A restore test failed");
    // The body joins the finding's two sentences with a space.
    EXPECT_EQ(calls[0].body, "The last restore test failed. Run one again.");
}

TEST_F(UserNotificationPresenterTest, WithoutANotificationServicePresentingReturnsQuietly) {
    // Stopping the mock removes the service before any call, so requestAuthorization and present
    // must return without the test failing.
    server.stop();
    presenter.requestAuthorization();
    presenter.present(notification(StowlarkNotification::Kind::staleBackup, studio,
                                   "No backup for three days", "Nothing since Monday."));
    settle();

    // A service that appears later gets the next notification, as a new one.
    test::DBusMock later{"notification_daemon", service.toStdString()};
    presenter.present(notification(StowlarkNotification::Kind::staleBackup, studio,
                                   "No backup for three days", "Nothing since Tuesday."));
    const auto calls = waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, "Nothing since Tuesday.");
    // No earlier notification was accepted by a server, so nothing is replaced.
    EXPECT_EQ(calls[0].replacesID, 0u);
}

} // namespace
} // namespace stowlark
