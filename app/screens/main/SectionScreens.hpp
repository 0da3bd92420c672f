#pragma once

#include "app/screens/main/Tab.hpp"

#include <functional>

class QWidget;

namespace stowlark {

class AppModel;
class OnboardingView;

/// SectionBinding is how a screen reads and moves the main window's section: reading yields
/// the section shown, writing selects that section in the sidebar and the detail column.
struct SectionBinding {
    std::function<Tab()> get;
    std::function<void(Tab)> set;
    /// startSetup presents the first-run setup again, for a window whose setup was closed
    /// before a destination existed; empty where the window offers none.
    std::function<void()> startSetup = {};
};

/// makeSectionScreen builds the screen of a section from its initial state. The main window
/// calls it each time the section is entered and deletes the screen when it is left.
QWidget* makeSectionScreen(Tab tab, AppModel& model, const SectionBinding& section);

/// sectionWaitsForHistory is whether the section shows what the history holds, so that its
/// screen is built only once the model has read the history.
bool sectionWaitsForHistory(Tab tab);

/// makeHistoryReadingScreen stands in for such a section's screen until then.
QWidget* makeHistoryReadingScreen(Tab tab);

/// makeHistoryReadingPlaceholder is that screen's page alone, named for no section: what the
/// main window shows before its sections are built.
QWidget* makeHistoryReadingPlaceholder();

/// makeOnboardingView builds the first-run flow for one presentation of its sheet.
OnboardingView* makeOnboardingView(AppModel& model);

} // namespace stowlark
