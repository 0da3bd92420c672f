#include "app/entry/MainWindow.hpp"

#include "app/entry/AppDelegate.hpp"
#include "app/entry/StartupFailureContent.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/SheetSize.hpp"
#include "app/screens/main/RootView.hpp"
#include "app/screens/main/SectionScreens.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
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
    // Until the sections are built, the page they show first: the window's first frame is the
    // window with that page, and the sections, whose symbols are read from the icon theme, are
    // built only once it is on the screen.
    auto* placeholder = makeHistoryReadingPlaceholder();
    placeholder->setMinimumSize(contentMinimumSize);
    placeholder->installEventFilter(this);
    placeholder_ = placeholder;
    setCentralWidget(placeholder);
    rootViewPending_ = true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        delegate_.mainWindowClosed();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == placeholder_ && rootViewPending_) {
        // Queued, so that this paint is put on the screen first. Being shown, the window is
        // also on the screen before anything the sections open over it.
        QMetaObject::invokeMethod(this, &MainWindow::buildRootView, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildRootView() {
    if (!rootViewPending_ || delegate_.model() == nullptr) {
        return;
    }
    rootViewPending_ = false;
    // The placeholder's paint may still wait in the connection to the display, sent only at the
    // build's first question to it: hand it over and wait until the display has taken it.
    QGuiApplication::sync();
    // Made inside the window shown, so that it paints its placeholder first.
    rootView_ = new RootView(*delegate_.model(), this);
    // The sections' own layout says how small they can be: a smaller fixed minimum here let
    // the window cut their content off.
    setCentralWidget(rootView_);
    // Shown now: the layout shows a widget it takes only at its next turn, and a paint before
    // that would show the window without content.
    rootView_->show();
}

} // namespace stowlark
