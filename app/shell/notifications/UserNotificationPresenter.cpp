#include "app/shell/notifications/UserNotificationPresenter.hpp"

#include "app/model/ApplicationID.hpp"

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
    : QObject(parent), center_(std::move(center)) {
    center_.connect(service, objectPath, service, QStringLiteral("ActionInvoked"), this,
                    SLOT(handleActionInvoked(quint32, QString)));
    center_.connect(service, objectPath, service, QStringLiteral("NotificationClosed"), this,
                    SLOT(handleNotificationClosed(quint32, quint32)));
}

void UserNotificationPresenter::handleActionInvoked(quint32 serverID, const QString& action) {
    if (action == QStringLiteral("default") && shown_.contains(serverID)) {
        emit chosen();
    }
}

void UserNotificationPresenter::handleNotificationClosed(quint32 serverID, quint32 /*reason*/) {
    shown_.erase(serverID);
}

void UserNotificationPresenter::present(const StowlarkNotification& notification) {
    if (readsBodyAsMarkup_) {
        dispatch(notification, *readsBodyAsMarkup_);
        return;
    }
    beforeCapabilities_.push_back(notification);
    askCapabilities();
}

// A service that reads the body as markup would take a destination's name such as
// "<a href=…>" or "<img src=…>" as an instruction, so the body is escaped for it; one that
// does not would show the escapes, so it gets the text as it is.
void UserNotificationPresenter::askCapabilities() {
    if (isAskingCapabilities_) {
        return;
    }
    isAskingCapabilities_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, service,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(center_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                isAskingCapabilities_ = false;
                const QDBusPendingReply<QStringList> reply = *answered;
                // Without an answer nothing is kept: the next notification asks again, and
                // these are sent escaped, the safe form, to whatever may be listening.
                const bool markup =
                    reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
                if (!reply.isError()) {
                    readsBodyAsMarkup_ = markup;
                }
                auto waiting = std::move(beforeCapabilities_);
                beforeCapabilities_.clear();
                for (const auto& notification : waiting) {
                    dispatch(notification, markup);
                }
            });
}

void UserNotificationPresenter::dispatch(const StowlarkNotification& notification,
                                         bool escapesBody) {
    const std::string key = notification.id();
    const QString body = text(notification.body);
    Posting posting{text(notification.title), escapesBody ? body.toHtmlEscaped() : body,
                    text(notification.destination)};
    Slot& slot = slots_[key];
    if (slot.isAwaitingAnswer) {
        slot.waiting = std::move(posting);
        return;
    }
    send(key, posting);
}

void UserNotificationPresenter::send(const std::string& key, const Posting& posting) {
    Slot& slot = slots_[key];
    QVariantMap hints;
    // The sound theme's name for a new message: the desktop's usual notification sound.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Travels with the notification; nothing reads it back.
    hints.insert(QStringLiteral("x-stowlark-destination"), posting.destination);
    // The launcher entry: the service shows the application's own name and icon, and the
    // desktop's notification settings apply to it.
    const QString id = QString::fromLatin1(applicationID);
    hints.insert(QStringLiteral("desktop-entry"), id);
    // Choosing the notification itself; its label shows only where a service lists actions.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Open Stowlark")};

    QDBusMessage call =
        QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("Notify"));
    call << QStringLiteral("Stowlark") << slot.serverID << id << posting.title << posting.body
         << actions << hints << qint32(-1);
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
                    shown_.insert(reply.value());
                }
                if (answeredSlot.waiting) {
                    const Posting next = std::move(*answeredSlot.waiting);
                    answeredSlot.waiting.reset();
                    send(key, next);
                }
            });
}

} // namespace stowlark
