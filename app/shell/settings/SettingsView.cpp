/*
 * Builds a centred, fixed-size tab view that holds the privacy settings page. It draws the tab's
 * symbol icon in the palette's text colour when constructed, and again whenever the widget's
 * palette changes.
 */
#include "app/shell/settings/SettingsView.hpp"

#include "app/screens/kit/SymbolImage.hpp"
#include "app/shell/settings/PrivacySettings.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QTabWidget>

namespace stowlark {

SettingsView::SettingsView(QSettings& settings, CrashReporter& crashReporter,
                           UsageTelemetry& telemetry, QWidget* parent)
    : QWidget(parent) {
    tabs_ = new QTabWidget;
    tabs_->setFixedSize(520, 380);
    privacy_ = new PrivacySettings(settings, crashReporter, telemetry);
    tabs_->addTab(privacy_, QStringLiteral("Privacy"));
    // The icon is drawn once here; after this, changeEvent redraws it only on a later palette
    // change.
    drawTabIcons();

    auto* layout = new QGridLayout(this);
    layout->addWidget(tabs_, 0, 0, Qt::AlignCenter);
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Recolouring on a palette change keeps the tab's symbol in the current window text colour.
    if (event->type() == QEvent::PaletteChange) {
        drawTabIcons();
    }
}

void SettingsView::drawTabIcons() {
    tabs_->setTabIcon(tabs_->indexOf(privacy_), symbolIcon(QStringLiteral("hand.raised"),
                                                           palette().color(QPalette::WindowText)));
}

} // namespace stowlark
