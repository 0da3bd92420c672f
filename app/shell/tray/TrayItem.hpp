#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

class QMenu;
class QTimer;

namespace stowlark {

class AppModel;
class Calendar;
class ClockProviding;
struct TrayContent;
struct TrayEntry;
enum class TrayCommand;

/// TrayItem is the application's icon in the system tray: it shows the overall health of all
/// destinations with a tooltip and offers the everyday commands in its menu, which a click
/// opens where the icon is embedded in the tray as this program's own window, and the other
/// button everywhere. After a change of the model it updates only what shows something
/// different.
class TrayItem final : public QObject {
    Q_OBJECT

public:
    /// TrayItem shows the icon at once; clock and calendar time the pauses and the last
    /// backup line, and should be the model's own.
    TrayItem(AppModel& model, std::shared_ptr<ClockProviding> clock, const Calendar& calendar,
             QObject* parent = nullptr);
    ~TrayItem() override;

    /// icon is the tray icon itself, for the application to check and tests to read.
    QSystemTrayIcon& icon() const { return *icon_; }
    /// menu is the menu now shown.
    QMenu* menu() const;
    /// content is what the item shows now.
    const TrayContent& content() const { return *content_; }

signals:
    /// openAppRequested asks the application to bring its main window forward.
    void openAppRequested();

public slots:
    /// refreshStatusItem reads the model and sets the icon and tooltip and replaces the menu
    /// where they show something else.
    void refreshStatusItem();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate(QSystemTrayIcon::ActivationReason why);
    void update(bool paletteChanged);
    void perform(TrayCommand command);
    void fillMenu(QMenu& menu, const std::vector<TrayEntry>& entries);

    AppModel& model_;
    std::shared_ptr<ClockProviding> clock_;
    std::unique_ptr<const Calendar> calendar_;
    std::unique_ptr<TrayContent> content_;
    QSystemTrayIcon* icon_ = nullptr;
    /// menuDelay_ holds a click's menu back until it can no longer be a double click's first.
    QTimer* menuDelay_ = nullptr;
    QPoint menuAt_;
    QPointer<QMenu> menu_;
    /// menuContent_ is the content the menu was built from.
    std::unique_ptr<TrayContent> menuContent_;
    /// menuIsStale_: the model changed while the menu was open.
    bool menuIsStale_ = false;
};

} // namespace stowlark
