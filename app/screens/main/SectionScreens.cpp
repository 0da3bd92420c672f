#include "app/screens/main/SectionScreens.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/destinations/AddDestinationSheet.hpp"
#include "app/screens/destinations/DestinationsScreen.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/log/LogView.hpp"
#include "app/screens/onboarding/OnboardingView.hpp"
#include "app/screens/proof/HealthView.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "app/screens/sources/SourcesScreen.hpp"
#include "app/screens/status/DashboardView.hpp"
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include <QWidget>

namespace stowlark {

namespace {

// Until a section's screen exists, the detail column shows an empty page under its name.
QWidget* emptyScreen(const QString& name) {
    auto* screen = new QWidget;
    screen->setObjectName(name);
    return screen;
}

QString nameOf(Tab tab) {
    return QString::fromUtf8(rawValue(tab).data(), static_cast<qsizetype>(rawValue(tab).size()));
}

/// named gives a section's screen the section's name, by which the window is automated.
QWidget* named(QWidget* screen, Tab tab) {
    screen->setObjectName(nameOf(tab));
    return screen;
}

/// presentAddDestination shows the add-destination sheet over the screen; the sheet closes
/// itself, and goes, when it is done or cancelled.
void presentAddDestination(AppModel& model, QWidget* screen) {
    auto* sheet = new AddDestinationSheet(model, desktopFileDialogs(), screen);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace

QWidget* makeSectionScreen(Tab tab, AppModel& model, const SectionBinding& section) {
    switch (tab) {
    case Tab::dashboard:
        return named(new DashboardView(model, section), tab);
    case Tab::health:
        return named(new HealthView(model, desktopFileDialogs()), tab);
    case Tab::log:
        return named(new LogView(model, desktopFileDialogs()), tab);
    case Tab::sources:
        return named(new SourcesScreen(model, desktopFileDialogs()), tab);
    case Tab::destinations:
        return named(
            new DestinationsScreen(
                model, [&model](QWidget* screen) { presentAddDestination(model, screen); }),
            tab);
    case Tab::snapshots:
        return named(new SnapshotsView(model), tab);
    default:
        return emptyScreen(nameOf(tab));
    }
}

QWidget* makeOnboardingView(AppModel& model) {
    auto coordinator = std::make_shared<OnboardingCoordinator>(
        model.sharedDriver(), model.sharedCredentials(), model.sharedStore(), model.clock());
    return new OnboardingView(model, std::move(coordinator), desktopFileDialogs());
}

} // namespace stowlark
