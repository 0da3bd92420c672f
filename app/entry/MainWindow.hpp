#pragma once

#include <QMainWindow>
#include <QPointer>

namespace stowlark {

class AppDelegate;
class RootView;

/// MainWindow is the window titled "Stowlark": the sections of the application model once
/// start-up has built it, else the start-up failure. Its menus hold the application's
/// commands. Until the window has first painted, it shows the placeholder the sections show
/// while the history is read; the sections are built once that frame is on the screen, so that
/// the window appears at once with its content and a sheet over them never opens before the
/// window it belongs to.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppDelegate& delegate, QWidget* parent = nullptr);

    /// rootView is the sections' view once built; null before and without a model.
    RootView* rootView() const { return rootView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// closeEvent hides the window and tells the delegate.
    void closeEvent(QCloseEvent* event) override;

private:
    void addMenus();
    void showContent();
    void buildRootView();

    AppDelegate& delegate_;
    RootView* rootView_ = nullptr;
    /// placeholder_ is the page shown until the sections are built.
    QPointer<QWidget> placeholder_;
    bool rootViewPending_ = false;
};

} // namespace stowlark
