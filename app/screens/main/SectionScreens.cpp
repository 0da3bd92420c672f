/*
 * Builds the screen for each sidebar section, a placeholder for while the backup history is
 * unread, and the onboarding view, all from one AppModel. RootView calls sectionWaitsForHistory to
 * choose between the placeholder and the section. Every section screen carries the section's raw
 * value as its object name.
 */
#include "app/screens/main/SectionScreens.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/destinations/AddDestinationSheet.hpp"
#include "app/screens/destinations/DestinationsScreen.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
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

QString nameOf(Tab tab) {
    // The raw value is passed with its size rather than read up to a terminator.
    return QString::fromUtf8(rawValue(tab).data(), static_cast<qsizetype>(rawValue(tab).size()));
}

/// named gives a section's screen the section's name, by which the window is automated.
QWidget* named(QWidget* screen, Tab tab) {
    screen->setObjectName(nameOf(tab));
    return screen;
}

} // namespace

// Only these three sections draw from the history. The others are built at once, even before it is
// read.
bool sectionWaitsForHistory(Tab tab) {
    return tab == Tab::dashboard || tab == Tab::destinations || tab == Tab::health;
}

QWidget* makeHistoryReadingPlaceholder() {
    return new EmptyStateView(QStringLiteral("clock"),
                              QStringLiteral("Reading the backup history…"),
                              QStringLiteral("The backups, checks and restore tests are shown "
                                             "once they are read."));
}

QWidget* makeHistoryReadingScreen(Tab tab) {
    // Said instead of the screen: drawn from a history not read yet, it would tell of no
    // backups and no checks where there are many.
    return named(makeHistoryReadingPlaceholder(), tab);
}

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
        // The callback presents the add-destination sheet over the widget it is handed. It
        // captures model by reference, so the model must outlive the screen.
        return named(
            new DestinationsScreen(
                model, [&model](QWidget* screen) { presentAddDestinationSheet(screen, model); }),
            tab);
    case Tab::snapshots:
        return named(new SnapshotsView(model), tab);
    }
    return nullptr;
}

OnboardingView* makeOnboardingView(AppModel& model) {
    // Each onboarding view gets a coordinator of its own, built from the model's shared driver,
    // credentials, store and clock.
    auto coordinator = std::make_shared<OnboardingCoordinator>(
        model.sharedDriver(), model.sharedCredentials(), model.sharedStore(), model.clock());
    return new OnboardingView(model, std::move(coordinator), desktopFileDialogs());
}

} // namespace stowlark
