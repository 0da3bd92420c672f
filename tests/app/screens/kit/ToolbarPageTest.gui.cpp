#include "app/screens/kit/ToolbarPage.hpp"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

/// drawing is a page's content with a card of two named buttons, or none.
QWidget* drawing(bool withButtons) {
    auto* content = new QWidget;
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("card"));
    auto* column = new QVBoxLayout(content);
    column->addWidget(card);
    auto* row = new QVBoxLayout(card);
    if (withButtons) {
        for (const char* name : {"backUp", "check"}) {
            auto* button = new QPushButton(QString::fromLatin1(name));
            button->setObjectName(QString::fromLatin1(name));
            row->addWidget(button);
        }
    }
    return content;
}

// A page drawn anew hands the keyboard from its control straight to the same control of the
// new drawing. Qt tells a focus cleared as a focus on the control that loses it: a screen
// reader would read that control as it goes, nameless, so the focus is never cleared on the
// way, unless the new drawing has no stop to take it.
TEST(ToolbarPageTest, ARedrawHandsTheFocusOverWithoutClearingIt) {
    struct Case {
        const char* label;
        bool scrolls;
        bool buttonsAfter;
        const char* focusAfter;
    };
    for (const auto& [label, scrolls, buttonsAfter, focusAfter] :
         {Case{"a page of its own", false, true, "check"},
          Case{"a page that scrolls", true, true, "check"},
          Case{"a drawing with no stop", false, false, nullptr}}) {
        SCOPED_TRACE(label);
        ToolbarPage page(QStringLiteral("Where it's kept"));
        page.setContent(drawing(true), scrolls);
        page.show();
        QApplication::setActiveWindow(&page);
        auto* check = page.findChild<QPushButton*>(QStringLiteral("check"));
        check->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), check);

        std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> changes;
        const auto watch =
            QObject::connect(qApp, &QApplication::focusChanged,
                             [&](QWidget* from, QWidget* to) { changes.emplace_back(from, to); });
        page.setContent(drawing(buttonsAfter), scrolls);
        QObject::disconnect(watch);

        QWidget* now = QApplication::focusWidget();
        if (focusAfter == nullptr) {
            EXPECT_EQ(now, nullptr);
            continue;
        }
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now, check);
        EXPECT_EQ(now->objectName(), QLatin1String(focusAfter));
        ASSERT_EQ(changes.size(), 1U);
        EXPECT_EQ(changes.front().second, now) << "the focus was cleared on the way";
    }
}

} // namespace
} // namespace stowlark
