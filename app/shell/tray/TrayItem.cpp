#include "app/shell/tray/TrayItem.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/shell/tray/TrayContent.hpp"
#include "app/shell/tray/TrayIcon.hpp"
#include "core/system/Calendar.hpp"
#include "core/system/Clock.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>

namespace stowlark {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TrayItem::TrayItem(AppModel& model, std::shared_ptr<ClockProviding> clock, const Calendar& calendar,
                   QObject* parent)
    : QObject(parent), model_(model), clock_(std::move(clock)),
      calendar_(std::make_unique<const Calendar>(calendar)), icon_(new QSystemTrayIcon(this)),
      menuDelay_(new QTimer(this)) {
    refreshStatusItem();
    // Queued, so that a command chosen in the menu never sees its own menu replaced under it.
    connect(&model_, &AppModel::stateChanged, this, &TrayItem::refreshStatusItem,
            Qt::QueuedConnection);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayItem::activate);
    menuDelay_->setSingleShot(true);
    connect(menuDelay_, &QTimer::timeout, this, [this] {
        if (menu_ != nullptr) {
            menu_->popup(menuAt_);
        }
    });
    icon_->show();
}

TrayItem::~TrayItem() {
    delete menu_;
}

QMenu* TrayItem::menu() const {
    return menu_;
}

void TrayItem::refreshStatusItem() {
    update(false);
}

void TrayItem::update(bool paletteChanged) {
    // A running backup changes the model with every progress report, while the tray shows
    // the same thing for minutes: an unchanged icon or menu is not sent to the host again.
    const auto inputs = TrayInputs::read(model_);
    auto next = std::make_unique<TrayContent>(TrayContent::make(inputs, clock_->now()));
    const bool first = content_ == nullptr;
    // A tray icon cannot be tinted by its host, so its symbol is drawn in the palette's text
    // colour, the nearest guess at the colour the panel draws its own icons in, and the
    // health's emblem carries the state's own colour.
    if (first || paletteChanged || next->symbol != content_->symbol) {
        icon_->setIcon(trayIcon(inputs.overallState, QApplication::palette().windowText().color()));
    }
    if (first || next->toolTip != content_->toolTip) {
        icon_->setToolTip(qt(next->toolTip));
    }
    content_ = std::move(next);
    if (menuContent_ != nullptr && *menuContent_ == *content_) {
        menuIsStale_ = false;
        return;
    }
    // Replacing an open menu would pull it from under the pointer, so an open menu is
    // replaced once it closes.
    if (menu_ != nullptr && menu_->isVisible()) {
        menuIsStale_ = true;
        return;
    }
    menuIsStale_ = false;

    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->setAccessibleName(qt(content_->accessibleName));
    menu->setAccessibleDescription(qt(content_->accessibleValue));
    fillMenu(*menu, content_->menu);
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (menuIsStale_) {
            QMetaObject::invokeMethod(this, &TrayItem::refreshStatusItem, Qt::QueuedConnection);
        }
    });
    // Every widget hears of a new application palette; the menu stands in for the icon. Its
    // opening is heard too, to tell its status lines.
    menu->installEventFilter(this);
    new LiveAnnouncer(menu);
    icon_->setContextMenu(menu);
    if (menu_ != nullptr) {
        menu_->deleteLater();
    }
    menu_ = menu;
    menuContent_ = std::make_unique<TrayContent>(*content_);
}

void TrayItem::activate(QSystemTrayIcon::ActivationReason why) {
    // Where the icon is this program's own window in the tray (an XEmbed tray, the only kind
    // that tells where the icon is), a click opens the menu at the pointer as the other button
    // does. A tray that draws the icon itself shows the menu on the other button on its own
    // and tells no place to open one at: there a click opens the window. A double click
    // always does.
    if (why == QSystemTrayIcon::Trigger && icon_->geometry().isValid() && menu_ != nullptr) {
        // An open menu would take the second press of a double click: the menu waits until
        // the click can no longer be the first of two.
        menuAt_ = QCursor::pos();
        menuDelay_->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    } else if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
        menuDelay_->stop();
        emit openAppRequested();
    }
}

bool TrayItem::eventFilter(QObject* watched, QEvent* event) {
    // The icon is drawn in the palette's text colour, so a new palette redraws it.
    if (watched == menu_ && event->type() == QEvent::ApplicationPaletteChange) {
        update(true);
    }
    // The status lines are disabled entries, which a menu's keys pass over: they are told as
    // the menu opens, once it shows.
    if (watched == menu_ && event->type() == QEvent::Show) {
        QMetaObject::invokeMethod(
            menu_,
            [menu = menu_, sentence = qt(menuContent_->spokenStatus)] {
                if (auto* announcer = menu->findChild<LiveAnnouncer*>()) {
                    announcer->announce(sentence);
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TrayItem::fillMenu(QMenu& menu, const std::vector<TrayEntry>& entries) {
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case TrayEntry::Kind::separator:
            menu.addSeparator();
            break;
        case TrayEntry::Kind::submenu: {
            auto* submenu = menu.addMenu(qt(entry.title));
            submenu->menuAction()->setEnabled(entry.enabled);
            fillMenu(*submenu, entry.submenu);
            break;
        }
        case TrayEntry::Kind::text:
        case TrayEntry::Kind::command: {
            auto* action = menu.addAction(qt(entry.title));
            action->setEnabled(entry.enabled);
            if (entry.command != TrayCommand::none) {
                connect(action, &QAction::triggered, this,
                        [this, command = entry.command] { perform(command); });
            }
            break;
        }
        }
    }
}

void TrayItem::perform(TrayCommand command) {
    switch (command) {
    case TrayCommand::openApp:
        emit openAppRequested();
        break;
    case TrayCommand::quit:
        QCoreApplication::quit();
        break;
    default:
        performTrayCommand(command, model_, clock_->now(), *calendar_);
        break;
    }
}

} // namespace stowlark
