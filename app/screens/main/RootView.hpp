#pragma once

#include "app/screens/main/NotStartedAnnouncements.hpp"
#include "app/screens/main/RunAnnouncements.hpp"
#include "app/screens/main/SectionScreens.hpp"
#include "app/screens/main/SectionSelection.hpp"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QSplitter;

namespace stowlark {

class AppModel;
class LiveAnnouncer;
class SidebarList;
class DetailColumn;

/// RootView is the whole content of the main window: the sidebar of sections and the detail
/// column with the screen of the section shown. Every change of section refreshes the model
/// and builds that section's screen anew. The onboarding sheet is shown over it while the
/// model needs onboarding.
class RootView : public QWidget {
    Q_OBJECT

public:
    explicit RootView(AppModel& model, QWidget* parent = nullptr);
    ~RootView() override;

    const SectionSelection& selection() const { return selection_; }

    /// select is what clicking a row (or clearing the list's selection) does.
    void select(std::optional<Tab> tab);
    /// startSetup presents the first-run setup again after it was closed unfinished.
    void startSetup();

    /// sectionBinding is what the dashboard and its parts switch sections through.
    SectionBinding sectionBinding();

    SidebarList* sidebar() const { return sidebar_; }
    /// screen is the screen shown in the detail column.
    QWidget* screen() const { return screen_; }
    /// onboardingSheet is the onboarding sheet while it is shown, else null.
    QDialog* onboardingSheet() const { return sheet_; }
    /// announcer tells a screen reader when runs start and end.
    LiveAnnouncer* announcer() const { return announcer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showModelState();
    void showScreen();
    /// showReadHistory shows the section in place of the placeholder once the history is read
    /// and the placeholder has been painted in a window shown.
    void showReadHistory();
    void presentOnboarding(bool needed);

    AppModel& model_;
    SectionSelection selection_;
    QSplitter* split_ = nullptr;
    SidebarList* sidebar_ = nullptr;
    DetailColumn* detail_ = nullptr;
    QPointer<QWidget> screen_;
    /// waitingForHistory_: the screen shown stands in for a section until the history is read;
    /// placeholderPainted_: it has been painted.
    bool waitingForHistory_ = false;
    bool placeholderPainted_ = false;
    QPointer<QDialog> sheet_;
    /// onboardingClosed_: the sheet was closed unfinished in this run.
    bool onboardingClosed_ = false;
    LiveAnnouncer* announcer_ = nullptr;
    /// announced_ is what each destination was doing at the last change announced.
    RunningActivities announced_;
    /// toldOutcomes_ is how each destination's last start or run ended at that change.
    ToldOutcomes toldOutcomes_;
};

} // namespace stowlark
