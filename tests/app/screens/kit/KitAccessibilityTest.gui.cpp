/*
 * Checks the accessibility marks the kit puts on widgets: the role, name, value, state and actions
 * a screen reader gets from a marked picker, disclosure, list, list item and window. It also
 * checks that a live announcer turns each sentence into a notification of its own, and which
 * widget firstControl picks as the first that Tab reaches. Each test builds plain Qt widgets,
 * applies a mark, then reads the result back through QAccessible's interfaces. The tests therefore
 * depend on the interface Qt hands out for an object after it has been marked.
 */
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/FirstFocus.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

// Returns whatever interface Qt gives for the object at this moment, possibly a cached one; the
// tests query again after each mark to get the marked interface.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

TEST(KitAccessibilityTest, APickerIsNamedByItsLabelAndReadsAsTheRowItShows) {
    QComboBox picker;
    picker.addItems({QStringLiteral("Everything"), QStringLiteral("Normal")});
    picker.setCurrentIndex(1);
    accessible(&picker); // Qt's own interface, made and cached before the mark
    // Marking after Qt has already cached its own interface checks that the next query returns the
    // marked interface and not the cached one.
    markAsPicker(&picker, QStringLiteral("Log detail level"));

    QAccessibleInterface* shown = accessible(&picker);
    EXPECT_EQ(shown->role(), QAccessible::ComboBox);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Log detail level"));
    EXPECT_EQ(shown->text(QAccessible::Value), QStringLiteral("Normal"));
    ASSERT_NE(shown->textInterface(), nullptr);
    // Offsets 0 to -1 ask the text interface for the whole text, which here is the text of the row
    // shown.
    EXPECT_EQ(shown->textInterface()->text(0, -1), QStringLiteral("Normal"));
    EXPECT_EQ(shown->childCount(), 1) << "its list of rows";

    picker.setCurrentIndex(0);
    EXPECT_EQ(shown->textInterface()->text(0, -1), QStringLiteral("Everything"));
    // The end offset is exclusive: in "Everything", 'e' is at 2, 'r' at 3 and 'y' at 4, giving
    // "ery".
    EXPECT_EQ(shown->textInterface()->text(2, 5), QStringLiteral("ery"));
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Log detail level"));
}

TEST(KitAccessibilityTest, APickerIsNotLabelledByTheShorterTextBesideIt) {
    QWidget box;
    auto* row = new QVBoxLayout(&box);
    auto* label = new QLabel(QStringLiteral("Show"));
    auto* picker = new QComboBox;
    label->setBuddy(picker);
    row->addWidget(label);
    row->addWidget(picker);
    markAsPicker(picker, QStringLiteral("Log detail level"));
    // Qt would take the buddy label "Show" as a Label relation; the mark must leave none, so that
    // a screen reader reads the mark's longer name instead.
    EXPECT_TRUE(accessible(picker)->relations(QAccessible::Label).isEmpty());
    EXPECT_EQ(accessible(picker)->text(QAccessible::Name), QStringLiteral("Log detail level"));
}

TEST(KitAccessibilityTest, ADisclosureIsExpandedOrCollapsedNeverChecked) {
    QToolButton button;
    button.setCheckable(true);
    markAsDisclosure(&button, QStringLiteral("Caches, 6 rules"));
    // Shown first, so the announcer that the press creates is made for a button already on screen;
    // the visibility check further down depends on this.
    button.show();
    QAccessibleInterface* shown = accessible(&button);
    EXPECT_EQ(shown->role(), QAccessible::Button);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Caches, 6 rules"));
    // Going closed, open, closed checks that the state follows every setChecked in both
    // directions, not just the first one.
    for (const bool open : {false, true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        button.setChecked(open);
        const QAccessible::State state = shown->state();
        EXPECT_TRUE(state.expandable);
        EXPECT_EQ(state.expanded, open);
        EXPECT_EQ(state.collapsed, !open);
        // The checkable button must not read as a check box, so checked and checkable stay false
        // whatever its checked state is.
        EXPECT_FALSE(state.checked);
        EXPECT_FALSE(state.checkable);
    }
    // Pressed through the accessibility interface, as a screen reader's command does.
    QAccessibleActionInterface* actions = shown->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(button.isChecked());
    EXPECT_TRUE(shown->state().expanded);
    // The bridge would not carry the state's change, so the press is told as well; setting
    // the state from the program tells nothing.
    const auto* told = button.findChild<LiveAnnouncer*>();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->lastSentence(), QStringLiteral("expanded"));
    // A screen reader reads a sentence as its element starts showing: the announcer made
    // once the button was on screen must show too.
    const auto notes = told->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_TRUE(notes.back()->isVisible());
    button.click();
    // A mouse click is announced too, here as the collapse.
    EXPECT_EQ(told->lastSentence(), QStringLiteral("collapsed"));
    button.setChecked(true);
    EXPECT_EQ(told->lastSentence(), QStringLiteral("collapsed"));
}

TEST(KitAccessibilityTest, AListHoldsItsRowsAsListItems) {
    QWidget list;
    auto* column = new QVBoxLayout(&list);
    auto* row = new QWidget;
    column->addWidget(row);
    markAsList(&list, QStringLiteral("Log entries"));
    markAsListItem(row, QStringLiteral("info at 9:41:00 AM: Backup finished."));
    EXPECT_EQ(accessible(&list)->role(), QAccessible::List);
    EXPECT_EQ(accessible(&list)->text(QAccessible::Name), QStringLiteral("Log entries"));
    EXPECT_EQ(accessible(row)->role(), QAccessible::ListItem);
    EXPECT_EQ(accessible(row)->childCount(), 0) << "one element, its parts not read";
}

TEST(KitAccessibilityTest, EachAnnouncementIsANotificationOfItsOwnNamedBeforeItShows) {
    QWidget window;
    auto* announcer = new LiveAnnouncer(&window);
    window.show();
    announcer->announce(QStringLiteral("Backing up “Vault”…"));
    announcer->announce(QStringLiteral("Backup to “Vault” finished."));
    announcer->announce({}); // nothing to tell

    std::vector<QString> told;
    // findChildren returns the notes in the order they were added as children, which the
    // ElementsAre check relies on to match the order of the announcements.
    for (QWidget* note : announcer->findChildren<QWidget*>()) {
        QAccessibleInterface* shown = accessible(note);
        EXPECT_EQ(shown->role(), QAccessible::Notification);
        // The window was shown before anything was announced, so each note must already be visible
        // when it is checked.
        EXPECT_TRUE(note->isVisible());
        told.push_back(shown->text(QAccessible::Name));
    }
    EXPECT_THAT(told, testing::ElementsAre(QStringLiteral("Backing up “Vault”…"),
                                           QStringLiteral("Backup to “Vault” finished.")));
    // The empty announce leaves lastSentence at the last real sentence rather than clearing it.
    EXPECT_EQ(announcer->lastSentence(), QStringLiteral("Backup to “Vault” finished."));
}

// A top-level window of a plain widget is a window named by its title, where Qt makes it a
// filler that a screen reader does not announce as a window; a title changed later names it.
TEST(KitAccessibilityTest, AWindowOfAPlainWidgetIsAWindowNamedByItsTitle) {
    QWidget window(nullptr, Qt::Window);
    window.setWindowTitle(QStringLiteral("Settings"));
    markAsWindow(&window);
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Window);
    EXPECT_EQ(told->text(QAccessible::Name), QStringLiteral("Settings"));
    // The same interface picks up the new title, so the name is read from the title each time it
    // is asked for.
    window.setWindowTitle(QStringLiteral("About Stowlark"));
    EXPECT_EQ(told->text(QAccessible::Name), QStringLiteral("About Stowlark"));
}

TEST(KitAccessibilityTest, TheFirstControlIsTheFirstThatTabReaches) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new QWidget; // takes no focus
    auto* hidden = new QPushButton(QStringLiteral("Hidden"));
    hidden->hide();
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    auto* field = new QLineEdit;
    auto* after = new QPushButton(QStringLiteral("After"));
    for (QWidget* widget : {label, static_cast<QWidget*>(hidden), static_cast<QWidget*>(disabled),
                            static_cast<QWidget*>(field), static_cast<QWidget*>(after)}) {
        column->addWidget(widget);
    }
    // The focusless plain widget, the hidden button and the disabled button are all skipped, which
    // leaves the line edit as the first control reached.
    EXPECT_EQ(firstControl(&window), field);
    field->setEnabled(false);
    // Disabling the field moves the answer on to the next reachable control.
    EXPECT_EQ(firstControl(&window), after);
    after->hide();
    // With every control hidden, disabled or unable to take focus there is no answer, and a null
    // root also gives null.
    EXPECT_EQ(firstControl(&window), nullptr);
    EXPECT_EQ(firstControl(nullptr), nullptr);
}

} // namespace
} // namespace stowlark
