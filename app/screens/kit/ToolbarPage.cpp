#include "app/screens/kit/ToolbarPage.hpp"

#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SymbolImage.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace stowlark {

namespace {
constexpr int barMargin = 12;
} // namespace

QWidget* pageTitle(const QString& title) {
    auto* heading = new KitLabel(title, TextStyle::title3, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("navigationTitle"));
    markAsHeading(heading, title);
    return heading;
}

QWidget* pageTitleBar(const QString& title) {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(28, barMargin, barMargin, 0);
    row->addWidget(pageTitle(title));
    row->addStretch(1);
    return bar;
}

ToolbarPage::ToolbarPage(const QString& title, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), toolbar_(new QWidget) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(28, barMargin, barMargin, 0);
    bar->addWidget(pageTitle(title));
    bar->addStretch(1);
    layout_->addWidget(toolbar_);
}

QToolButton* ToolbarPage::addToolbarButton(const QString& symbol, const QString& title,
                                           const QString& tooltip, std::function<void()> action) {
    auto* button = new QToolButton;
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setAccessibleName(title);
    button->setToolTip(tooltip);
    connect(button, &QToolButton::clicked, this, [action] { action(); });
    toolbar_->layout()->addWidget(button);
    buttons_.append({button, symbol});
    refreshIcons();

    // The window shows one section's page at a time, so its shortcut may answer window-wide,
    // wherever the focus is, as a toolbar's would.
    auto* shortcut = new QShortcut(QKeySequence::New, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    return button;
}

void ToolbarPage::setContent(QWidget* content, bool scrolls, QWidget* focus) {
    int position = 0;
    if (scroll_) {
        position = scroll_->verticalScrollBar()->value();
    }
    QWidget* previous = scroll_ ? static_cast<QWidget*>(scroll_) : content_;
    // The keyboard keeps its control (or the nearest one) in the new drawing; else the old
    // content, as it is hidden, hands the focus to the window's first stop.
    const FocusPlace place(previous);
    scroll_ = nullptr;
    content_ = content;
    if (scrolls) {
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The controls inside are the stops; the area scrolls to the one that takes focus.
        scroll_->setFocusPolicy(Qt::NoFocus);
        // The page paints the background; the scroll area and its viewport let it through.
        scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setWidget(content);
        // setWidget makes the content fill its background, in the window's colour.
        content->setAutoFillBackground(false);
        layout_->addWidget(scroll_, 1);
        scroll_->verticalScrollBar()->setValue(position);
    } else {
        layout_->addWidget(content, 1);
    }
    // A layout shows a widget added to a shown page only later, from the event loop.
    QWidget* shown = scroll_ ? static_cast<QWidget*>(scroll_) : content;
    shown->show();
    // Known as they were noted: inside the scroll area, when the content scrolls. Handed over
    // while both drawings show, so that the old one's control is never told as focused.
    if (focus) {
        // Straight there, not by way of the old place's neighbour, which would be told first.
        focus->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        focus->setFocus(Qt::OtherFocusReason);
    } else {
        place.handOver(shown);
    }
    if (previous) {
        // The previous content may be the sender of the signal that asked for this drawing.
        previous->hide();
        previous->deleteLater();
    }
}

void ToolbarPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
}

void ToolbarPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
        refreshIcons();
    }
}

void ToolbarPage::refreshIcons() {
    for (const auto& [button, symbol] : buttons_) {
        button->setIcon(symbolIcon(symbol, palette().color(QPalette::ButtonText)));
    }
}

} // namespace stowlark
