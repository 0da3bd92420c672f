#include "app/screens/kit/AccessibleEventFilter.hpp"

#include <QAccessible>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

/// Told is one accessibility event as it left the filter: its kind and its object.
struct Told {
    QAccessible::Event type;
    QPointer<QObject> object;
};

std::vector<Told> told;

void record(QAccessibleEvent* event) {
    told.push_back({event->type(), event->object()});
}

// A text field taking the focus selects its text and moves its caret before Qt tells the
// focus; a screen reader that hears of the caret first takes the focus as known and says
// nothing of the field. The filter tells the focus first, and the caret and selection after.
// Offscreen, Qt makes no accessibility events (no bridge is active), so the filter is fed the
// events in the order Qt makes them for a field that Tab reached.
class AccessibleEventFilterTest : public testing::Test {
protected:
    QAccessible::UpdateHandler filter = nullptr;

    void SetUp() override {
        told.clear();
        QAccessible::installUpdateHandler(record);
        quietenUnshownWidgets();
        filter = QAccessible::installUpdateHandler(nullptr);
        ASSERT_NE(filter, nullptr);
    }

    void TearDown() override { QAccessible::installUpdateHandler(nullptr); }

    /// toldKinds is what was told of the object, in its order.
    static std::vector<QAccessible::Event> toldKinds(QObject* object) {
        std::vector<QAccessible::Event> kinds;
        for (const auto& event : told) {
            if (event.object == object) {
                kinds.push_back(event.type);
            }
        }
        return kinds;
    }

    /// tellFocusAsQtDoes feeds what Qt tells as the focus reaches a text field by Tab: its
    /// selection of the whole text, its caret, then its focus.
    void tellFocusAsQtDoes(QLineEdit* field, QObject* textObject) const {
        const int length = static_cast<int>(field->text().size());
        QAccessibleTextSelectionEvent selection(textObject, 0, length);
        selection.setCursorPosition(length);
        filter(&selection);
        QAccessibleTextCursorEvent caret(textObject, length);
        filter(&caret);
        QAccessibleEvent focus(field, QAccessible::Focus);
        filter(&focus);
    }
};

// A description change never leaves the filter: Qt 6.4's bridge would hand the screen reader
// the object in place of the text (the sidebar's "Current section" at every move), which Orca
// speaks as nothing before the row's focus. A name change of a shown control still goes.
TEST_F(AccessibleEventFilterTest, NoDescriptionChangeIsTold) {
    QWidget window;
    auto* sidebar = new QPushButton(QStringLiteral("Sections"), &window);
    window.show();
    sidebar->setAccessibleDescription(QStringLiteral("Current section: Dashboard"));
    told.clear();
    QAccessibleEvent description(sidebar, QAccessible::DescriptionChanged);
    filter(&description);
    QAccessibleEvent name(sidebar, QAccessible::NameChanged);
    filter(&name);
    EXPECT_EQ(toldKinds(sidebar), std::vector<QAccessible::Event>{QAccessible::NameChanged});
}

TEST_F(AccessibleEventFilterTest, AFieldTakingTheFocusIsToldFocusedBeforeItsCaret) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Before"));
    auto* filled = new QLineEdit(QStringLiteral("/home/someone/Backups"));
    auto* empty = new QLineEdit;
    auto* other = new QLineEdit(QStringLiteral("not focused"));
    for (QWidget* widget : std::initializer_list<QWidget*>{button, filled, empty, other}) {
        layout->addWidget(widget);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    using E = QAccessible::Event;
    const std::vector<E> inOrder{E::Focus, E::TextSelectionChanged, E::TextCaretMoved};
    struct Case {
        const char* label;
        QLineEdit* field;
        std::function<void()> focus;
    };
    const Case cases[] = {
        {"Tab into a field with text", filled,
         [&] {
             button->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(button, Qt::Key_Tab);
         }},
        {"Tab into an empty field", empty, [&] { QTest::keyClick(filled, Qt::Key_Tab); }},
        {"Shift+Tab back into a field", filled,
         [&] { QTest::keyClick(empty, Qt::Key_Tab, Qt::ShiftModifier); }},
        {"a new step's first control, as Tab would", filled,
         [&] {
             button->setFocus(Qt::OtherFocusReason);
             filled->setFocus(Qt::TabFocusReason);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.focus();
        ASSERT_EQ(QApplication::focusWidget(), c.field);
        told.clear();
        tellFocusAsQtDoes(c.field, c.field);
        EXPECT_EQ(toldKinds(c.field), inOrder);

        // Once the focus is told, the field's caret is told as it moves: nothing waits.
        told.clear();
        QAccessibleTextCursorEvent caret(c.field, 0);
        filter(&caret);
        EXPECT_EQ(toldKinds(c.field), std::vector<E>{E::TextCaretMoved});
    }

    // A field without the focus is told at once.
    told.clear();
    QAccessibleTextCursorEvent elsewhere(other, 1);
    filter(&elsewhere);
    EXPECT_EQ(toldKinds(other), std::vector<E>{E::TextCaretMoved});

    // A field written before it shows tells nothing of its caret or selection: a screen reader
    // would take the focus it is given once shown for one it knew.
    other->hide();
    told.clear();
    QAccessibleTextCursorEvent hidden(other, 2);
    filter(&hidden);
    QAccessibleTextSelectionEvent hiddenSelection(other, 0, 2);
    filter(&hiddenSelection);
    EXPECT_TRUE(toldKinds(other).empty());
    other->show();

    // Should Qt not tell the focus, what waited is told once control is back in the loop.
    button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), filled);
    told.clear();
    QAccessibleTextCursorEvent early(filled, 3);
    filter(&early);
    EXPECT_TRUE(toldKinds(filled).empty());
    QApplication::processEvents();
    EXPECT_EQ(toldKinds(filled), std::vector<E>{E::TextCaretMoved});
}

// A dialog just shown (the folder chooser) fills and selects its field before the window
// manager activates it, many turns of the event loop later: the field's caret and selection
// wait for its focus, which is told as the dialog becomes active.
TEST_F(AccessibleEventFilterTest, AFieldOfAWindowNotYetActiveIsToldFocusedBeforeItsCaret) {
    QDialog window;
    auto* button = new QPushButton(QStringLiteral("Add folders"), &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::OtherFocusReason);
    QAccessibleEvent buttonFocus(button, QAccessible::Focus);
    filter(&buttonFocus);

    // Offscreen, a window shown is active at once: the first one is made active again.
    QDialog chooser;
    auto* field = new QLineEdit(QStringLiteral("/home/someone"), &chooser);
    chooser.show();
    field->setFocus(Qt::OtherFocusReason);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    filter(&buttonFocus);
    ASSERT_FALSE(chooser.isActiveWindow());
    ASSERT_EQ(chooser.focusWidget(), field);

    told.clear();
    using E = QAccessible::Event;
    QAccessibleTextSelectionEvent selection(field, 0, 13);
    filter(&selection);
    QAccessibleTextCursorEvent caret(field, 13);
    filter(&caret);
    QApplication::processEvents();
    EXPECT_TRUE(toldKinds(field).empty());
    QAccessibleEvent focus(field, QAccessible::Focus);
    filter(&focus);
    EXPECT_EQ(toldKinds(field),
              (std::vector<E>{E::Focus, E::TextSelectionChanged, E::TextCaretMoved}));
}

} // namespace
} // namespace stowlark::test
