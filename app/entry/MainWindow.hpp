#pragma once

#include <QMainWindow>

namespace stowlark {

class AppDelegate;
class RootView;

/// MainWindow is the window titled "Stowlark": the sections of the application model once
/// start-up has built it, else the start-up failure. Its menus hold the application's
/// commands. The sections are built when the window is first shown, so that a sheet over
/// them never opens before the window it belongs to.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppDelegate& delegate, QWidget* parent = nullptr);

    /// rootView is the sections' view once built; null before and without a model.
    RootView* rootView() const { return rootView_; }

protected:
    void showEvent(QShowEvent* event) override;
    /// closeEvent hides the window and tells the delegate.
    void closeEvent(QCloseEvent* event) override;

private:
    void addMenus();
    void showContent();
    void buildRootView();

    AppDelegate& delegate_;
    RootView* rootView_ = nullptr;
    bool rootViewPending_ = false;
};

} // namespace stowlark
