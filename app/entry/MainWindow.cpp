#include "app/entry/MainWindow.hpp"

#include "app/entry/AppDelegate.hpp"
#include "app/entry/StartupFailureContent.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/SheetSize.hpp"
#include "app/screens/main/RootView.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>

namespace stowlark {
namespace {

constexpr QSize defaultSize(940, 660);
constexpr QSize contentMinimumSize(480, 320);

} // namespace

MainWindow::MainWindow(AppDelegate& delegate, QWidget* parent)
    : QMainWindow(parent), delegate_(delegate) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Stowlark"));
    addMenus();
    // Never taller or wider than the screen it opens on, so that no footer starts off it.
    resize(fittedSheetSize(defaultSize, screen()->availableGeometry().size()));
    showContent();
    connect(&delegate_, &AppDelegate::launched, this, &MainWindow::showContent);
}

void MainWindow::addMenus() {
    auto* application = menuBar()->addMenu(QStringLiteral("Stowlark"));
    application->addAction(QStringLiteral("About Stowlark"), &delegate_, &AppDelegate::showAbout);
    application->addAction(QStringLiteral("Acknowledgements"), &delegate_,
                           &AppDelegate::showAcknowledgements);
    application->addAction(QStringLiteral("Check for Updates…"), &delegate_,
                           &AppDelegate::checkForUpdates);
    application->addSeparator();
    application->addAction(QStringLiteral("Settings…"), QKeySequence::Preferences, &delegate_,
                           &AppDelegate::showSettings);
    application->addSeparator();
    application->addAction(QStringLiteral("Quit Stowlark"), QKeySequence::Quit, qApp,
                           &QCoreApplication::quit);

    auto* view = menuBar()->addMenu(QStringLiteral("View"));
    view->addAction(QStringLiteral("Refresh"), QKeySequence(Qt::CTRL | Qt::Key_R), &delegate_,
                    &AppDelegate::refresh);
}

void MainWindow::showContent() {
    if (delegate_.model() == nullptr) {
        const auto failure = StartupFailureContent::mainWindow(delegate_.startupFailure());
        auto* content = new EmptyStateView(failure.symbol, failure.title, failure.message);
        content->setMinimumSize(contentMinimumSize);
        setCentralWidget(content);
        return;
    }
    // An empty page until the window is shown and the sections are built.
    auto* page = new QWidget;
    page->setMinimumSize(contentMinimumSize);
    setCentralWidget(page);
    rootViewPending_ = true;
    if (isVisible()) {
        QMetaObject::invokeMethod(this, &MainWindow::buildRootView, Qt::QueuedConnection);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        delegate_.mainWindowClosed();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Queued, so that the window is on screen before anything the sections open over it.
    if (rootViewPending_) {
        QMetaObject::invokeMethod(this, &MainWindow::buildRootView, Qt::QueuedConnection);
    }
}

void MainWindow::buildRootView() {
    if (!rootViewPending_ || delegate_.model() == nullptr) {
        return;
    }
    rootViewPending_ = false;
    // Made inside the window shown, so that it paints its placeholder first.
    rootView_ = new RootView(*delegate_.model(), this);
    // The sections' own layout says how small they can be: a smaller fixed minimum here let
    // the window cut their content off.
    setCentralWidget(rootView_);
}

} // namespace stowlark
