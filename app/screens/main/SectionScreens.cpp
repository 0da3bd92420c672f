#include "app/screens/main/SectionScreens.hpp"

#include "app/screens/destinations/DestinationsScreen.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "app/screens/sources/SourcesScreen.hpp"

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
    switch (tab) {
    case Tab::sources:
        return new SourcesScreen(model);
    case Tab::destinations:
        return new DestinationsScreen(model, {});
    case Tab::snapshots:
        return new SnapshotsView(model);
    default:
        break;
    }
    return emptyScreen(QString::fromUtf8(rawValue(tab).data(), rawValue(tab).size()));
}

QWidget* makeOnboardingView(AppModel&) {
    return emptyScreen(QStringLiteral("onboarding"));
}

} // namespace stowlark
