#pragma once

#include "app/shell/notifications/NotificationPresenting.hpp"

#include <QDBusConnection>
#include <QObject>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace stowlark {

/// UserNotificationPresenter shows notifications through the desktop's notification service
/// (org.freedesktop.Notifications) on the given bus. Each notification id keeps the number the
/// service gave its last notification and passes it as the replaces-id, so a later
/// notification of the same kind about the same destination takes the earlier one's place.
/// Each names the application's launcher entry and icon, and offers the default action:
/// choosing the notification. Call it on the main thread; it never waits for the service.
class UserNotificationPresenter final : public QObject, public NotificationPresenting {
    Q_OBJECT

public:
    explicit UserNotificationPresenter(QDBusConnection center, QObject* parent = nullptr);

    /// requestAuthorization does nothing: the desktop, not the application, decides whether
    /// notifications show, and there is nothing to ask it.
    void requestAuthorization() override {}

    /// present sends the notification without waiting for an answer; a service that is
    /// missing or refuses is neither reported nor retried.
    void present(const StowlarkNotification& notification) override;

signals:
    /// chosen is emitted when the user chose one of this presenter's notifications.
    void chosen();

private slots:
    void handleActionInvoked(quint32 serverID, const QString& action);
    void handleNotificationClosed(quint32 serverID, quint32 reason);

private:
    // One per notification id. While a Notify call is unanswered its number is unknown, so
    // a notification with the same id waits for the answer (only the newest one waits)
    // rather than being sent as a second, separate notification.
    struct Posting {
        QString title;
        QString body;
        QString destination;
    };
    struct Slot {
        quint32 serverID = 0;
        bool isAwaitingAnswer = false;
        std::optional<Posting> waiting;
    };

    void askCapabilities();
    void dispatch(const StowlarkNotification& notification, bool escapesBody);
    void send(const std::string& key, const Posting& posting);

    QDBusConnection center_;
    // Whether the service reads the body as markup, once it has said so; until then the
    // notifications wait, in order.
    std::optional<bool> readsBodyAsMarkup_;
    bool isAskingCapabilities_ = false;
    std::vector<StowlarkNotification> beforeCapabilities_;
    std::map<std::string, Slot> slots_;
    // The service announces every application's actions to every listener: only the numbers
    // it gave this presenter's notifications, and still shows, are ours.
    std::set<quint32> shown_;
};

} // namespace stowlark
