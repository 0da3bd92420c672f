/*
 * Builds the settings window, whose content is rebuilt from the delegate's state at construction
 * and again each time the delegate emits launched.
 */
#include "app/entry/SettingsWindow.hpp"

#include "app/entry/AppDelegate.hpp"
#include "app/entry/StartupFailureContent.hpp"
#include "app/model/AppModel.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/shell/settings/SettingsView.hpp"
#include "app/shell/windows/WindowPlacement.hpp"

#include <QVBoxLayout>

namespace stowlark {
namespace {

// The settings view's fixed tabs are larger; the not-ready screen's own minimum of 420 by
// 260 lies within this.
constexpr QSize contentMinimumSize(480, 320);

} // namespace

SettingsWindow::SettingsWindow(AppDelegate& delegate, QSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), delegate_(delegate), settings_(settings) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    markAsWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showContent();
    connect(&delegate_, &AppDelegate::launched, this, &SettingsWindow::showContent);
    closesOnEscapeAndCtrlW(*this);
}

void SettingsWindow::showContent() {
    // On the first call content_ is null and this does nothing; later, a not-ready screen is
    // replaced by the settings view.
    delete content_;
    // Reset so settingsView() never returns a view that was just deleted.
    settingsView_ = nullptr;
    if (AppModel* model = delegate_.model()) {
        settingsView_ = new SettingsView(settings_, model->crashReporter(), model->telemetry());
        content_ = settingsView_;
    } else {
        const auto notReady = StartupFailureContent::settingsWindow(delegate_.startupFailure());
        content_ = new EmptyStateView(notReady.symbol, notReady.title, notReady.message);
        // Only the not-ready screen needs this minimum; the settings view brings its own.
        content_->setMinimumSize(contentMinimumSize);
    }
    layout()->addWidget(content_);
    // Resizes the window to the new content.
    adjustSize();
}

} // namespace stowlark
