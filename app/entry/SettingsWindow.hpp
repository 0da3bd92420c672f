#pragma once

#include <QWidget>

class QSettings;

namespace stowlark {

class AppDelegate;
class SettingsView;

/// SettingsWindow is the window of the user's settings: the settings view once start-up has
/// built the application model, else a not-ready screen with the start-up failure.
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    /// SettingsWindow borrows the settings the switches write, which outlive it.
    SettingsWindow(AppDelegate& delegate, QSettings& settings, QWidget* parent = nullptr);

    /// settingsView is the settings view; null without a model.
    SettingsView* settingsView() const { return settingsView_; }
    /// content is what the window shows now.
    QWidget* content() const { return content_; }

private:
    void showContent();

    AppDelegate& delegate_;
    QSettings& settings_;
    QWidget* content_ = nullptr;
    SettingsView* settingsView_ = nullptr;
};

} // namespace stowlark
