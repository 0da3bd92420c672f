#include "app/screens/main/SectionScreens.hpp"

#include "app/screens/restore/SnapshotsView.hpp"

#include <QWidget>

namespace stowlark {

namespace {

// Until a section's screen exists, the detail column shows an empty page under its name.
QWidget* emptyScreen(const QString& name) {
    auto* screen = new QWidget;
    screen->setObjectName(name);
    return screen;
}

} // namespace

QWidget* makeSectionScreen(Tab tab, AppModel& model, const SectionBinding&) {
    if (tab == Tab::snapshots) {
        return new SnapshotsView(model);
    }
    return emptyScreen(QString::fromUtf8(rawValue(tab).data(), rawValue(tab).size()));
}

QWidget* makeOnboardingView(AppModel&) {
    return emptyScreen(QStringLiteral("onboarding"));
}

} // namespace stowlark
