#include "app/shell/notifications/UserNotificationPresenter.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace stowlark {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

UserNotificationPresenter::UserNotificationPresenter(QDBusConnection center, QObject* parent)
    : QObject(parent), center_(std::move(center)) {}

void UserNotificationPresenter::present(const StowlarkNotification& notification) {
    const std::string key = notification.id();
    Slot& slot = slots_[key];
    if (slot.isAwaitingAnswer) {
        slot.waiting = notification;
        return;
    }
    send(key, notification);
}

void UserNotificationPresenter::send(const std::string& key,
                                     const StowlarkNotification& notification) {
    Slot& slot = slots_[key];
    QVariantMap hints;
    // The sound theme's name for a new message: the desktop's usual notification sound.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Travels with the notification; nothing reads it back.
    hints.insert(QStringLiteral("x-stowlark-destination"), text(notification.destination));

    QDBusMessage call =
        QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("Notify"));
    call << QStringLiteral("Stowlark") << slot.serverID << QString() << text(notification.title)
         << text(notification.body) << QStringList() << hints << qint32(-1);
    slot.isAwaitingAnswer = true;

    auto* watcher = new QDBusPendingCallWatcher(center_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<quint32> reply = *answered;
                Slot& answeredSlot = slots_[key];
                answeredSlot.isAwaitingAnswer = false;
                if (!reply.isError()) {
                    answeredSlot.serverID = reply.value();
                }
                if (answeredSlot.waiting) {
                    const StowlarkNotification next = std::move(*answeredSlot.waiting);
                    answeredSlot.waiting.reset();
                    send(key, next);
                }
            });
}

} // namespace stowlark
