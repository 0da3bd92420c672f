#include "app/screens/kit/FocusPlace.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <set>

namespace stowlark {
namespace {

/// FocusPlaceTest has a window with a sidebar stop before a page of buttons, as the main
/// window has.
class FocusPlaceTest : public testing::Test {
protected:
    QWidget window;
    QPushButton* sidebar = new QPushButton(QStringLiteral("Sections"));
    QWidget* page = nullptr;

    void SetUp() override {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(sidebar);
        page = makePage();
        column->addWidget(page);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// makePage is the page drawn anew: the same controls by their names.
    static QWidget* makePage(const std::set<QString>& disabled = {}) {
        auto* made = new QWidget;
        auto* row = new QVBoxLayout(made);
        for (const char* name : {"check", "deep", "drill", "export"}) {
            auto* button = new QPushButton(QString::fromLatin1(name));
            button->setObjectName(QString::fromLatin1(name));
            button->setEnabled(!disabled.contains(button->objectName()));
            row->addWidget(button);
        }
        return made;
    }

    QPushButton* button(const char* name) const {
        return page->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    /// redraw puts a new drawing of the page in the old one's place, as a screen does when the
    /// model changes, keeping the focus's place as it goes.
    void redraw(const std::set<QString>& disabled) {
        const FocusPlace place(page);
        if (place.holdsFocus()) {
            QApplication::focusWidget()->clearFocus();
        }
        QWidget* old = page;
        page = makePage(disabled);
        window.layout()->replaceWidget(old, page);
        old->hide();
        old->deleteLater();
        page->show();
        place.restore(page);
    }
};

TEST_F(FocusPlaceTest, ARedrawnPageKeepsTheFocusOnTheSameControlOrTheNearestEnabledOne) {
    const struct {
        const char* name;
        const char* focused;
        std::set<QString> disabled;
        const char* expected;
    } cases[] = {
        {"the same control, still enabled", "drill", {}, "drill"},
        {"a check disables the buttons of work", "check", {"check", "deep", "drill"}, "export"},
        {"the last enabled control is before it", "export", {"export"}, "drill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        redraw({});
        button(c.focused)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button(c.focused)->hasFocus());
        redraw(c.disabled);
        EXPECT_EQ(QApplication::focusWidget(), button(c.expected))
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : "nothing");
    }
}

TEST_F(FocusPlaceTest, AControlThatDisablesItselfHandsTheFocusWithinThePage) {
    button("export")->setFocus(Qt::TabFocusReason);
    setEnabledKeepingPlace(button("export"), false, page);
    EXPECT_FALSE(button("export")->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), button("drill")) << "not the window's first stop";

    // Without the focus, disabling moves nothing; enabling never takes the focus.
    setEnabledKeepingPlace(button("check"), false, page);
    setEnabledKeepingPlace(button("export"), true, page);
    EXPECT_EQ(QApplication::focusWidget(), button("drill"));
    EXPECT_FALSE(button("check")->isEnabled());
}

TEST_F(FocusPlaceTest, AFocusOutsideThePageIsLeftAlone) {
    sidebar->setFocus(Qt::TabFocusReason);
    redraw({"check"});
    EXPECT_EQ(QApplication::focusWidget(), sidebar);
}

} // namespace
} // namespace stowlark
