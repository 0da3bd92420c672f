#include "app/screens/kit/AccessibleEventFilter.hpp"

#include "app/screens/kit/FirstFocus.hpp"

#include <QAccessible>
#include <QComboBox>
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
class AccessibleEventFilterTest : public testing::Test {
protected:
    void SetUp() override {
        told.clear();
        QAccessible::installUpdateHandler(record);
        quietenUnshownWidgets();
    }

    void TearDown() override { QAccessible::installUpdateHandler(nullptr); }

    static void settleEvents() {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    /// toldFor is what was told of the object, in its order.
    static std::vector<QAccessible::Event> toldFor(QObject* object) {
        std::vector<QAccessible::Event> kinds;
        for (const auto& event : told) {
            if (event.object == object) {
                kinds.push_back(event.type);
            }
        }
        return kinds;
    }

    static bool isTextEvent(QAccessible::Event type) {
        return type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged;
    }
};

TEST_F(AccessibleEventFilterTest, AFieldTakingTheFocusIsToldFocusedBeforeItsCaret) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Before"));
    auto* filled = new QLineEdit(QStringLiteral("/home/someone/Backups"));
    filled->setAccessibleName(QStringLiteral("Destination folder"));
    auto* empty = new QLineEdit;
    empty->setAccessibleName(QStringLiteral("Search this backup"));
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItem(QStringLiteral("Every hour"));
    combo->setAccessibleName(QStringLiteral("Schedule"));
    for (QWidget* widget : std::initializer_list<QWidget*>{button, filled, empty, combo}) {
        layout->addWidget(widget);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::OtherFocusReason);
    settleEvents();

    struct Case {
        const char* label;
        QWidget* field;
        QObject* textObject;
        std::function<void()> focus;
    };
    const Case cases[] = {
        {"Tab into a field with text", filled, filled,
         [&] { QTest::keyClick(button, Qt::Key_Tab); }},
        {"Tab into an empty field", empty, empty, [&] { QTest::keyClick(filled, Qt::Key_Tab); }},
        {"Tab into an editable picker", combo, combo->lineEdit(),
         [&] { QTest::keyClick(empty, Qt::Key_Tab); }},
        {"Shift+Tab back into a field", empty, empty,
         [&] { QTest::keyClick(combo, Qt::Key_Tab, Qt::ShiftModifier); }},
        {"a step's first control", filled, filled,
         [&] {
             button->setFocus(Qt::OtherFocusReason);
             filled->deselect();
             told.clear();
             focusFirstControl(&window);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        told.clear();
        c.focus();
        settleEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.field);
        const auto focus = toldFor(c.field);
        ASSERT_THAT(focus, testing::Contains(QAccessible::Focus));
        // Every caret and selection of the field comes after its focus, and none is lost.
        std::size_t focusAt = told.size();
        std::size_t textEvents = 0;
        for (std::size_t at = 0; at < told.size(); ++at) {
            if (told[at].object == c.field && told[at].type == QAccessible::Focus) {
                focusAt = std::min(focusAt, at);
            }
            if (told[at].object == c.textObject && isTextEvent(told[at].type)) {
                EXPECT_GT(at, focusAt) << "a caret or selection before the focus";
                ++textEvents;
            }
        }
        if (c.field == filled) {
            EXPECT_GT(textEvents, 0U) << "the selection made on Tab is told";
        }
    }

    // Once the focus is told, the field's caret is told as it moves: nothing waits.
    ASSERT_EQ(QApplication::focusWidget(), filled);
    told.clear();
    QTest::keyClick(filled, Qt::Key_Home);
    EXPECT_FALSE(toldFor(filled).empty());
}

} // namespace
} // namespace stowlark::test
