#include "app/shell/settings/SettingsView.hpp"

#include "app/shell/icons/SymbolIcons.hpp"
#include "app/shell/settings/PrivacySettings.hpp"

#include <QGridLayout>
#include <QTabWidget>

namespace stowlark {

SettingsView::SettingsView(QSettings& settings, CrashReporter& crashReporter,
                           UsageTelemetry& telemetry, QWidget* parent)
    : QWidget(parent) {
    tabs_ = new QTabWidget;
    tabs_->setFixedSize(520, 380);
    privacy_ = new PrivacySettings(settings, crashReporter, telemetry);
    tabs_->addTab(privacy_, symbolIcon("hand.raised"), QStringLiteral("Privacy"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(tabs_, 0, 0, Qt::AlignCenter);
}

} // namespace stowlark
