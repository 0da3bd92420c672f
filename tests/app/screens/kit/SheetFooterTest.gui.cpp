#include "app/screens/kit/SheetFooter.hpp"

#include "tests/support/qt/Screenshots.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gmock/gmock.h>
#include <memory>
#include <vector>

namespace stowlark {
namespace {

/// makeSheet is a small sheet as the setup sheets lay one out: a field, a stretch, the footer.
QDialog* makeSheet(SheetFooter*& footer) {
    auto* dialog = new QDialog;
    dialog->resize(560, 300);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLineEdit);
    column->addStretch(1);
    footer = new SheetFooter(*dialog, QStringLiteral("sheet"), QStringLiteral("connect"),
                             QStringLiteral("Connect"));
    column->addWidget(footer);
    return dialog;
}

QRect placeOf(QDialog& dialog, const char* name) {
    dialog.layout()->activate();
    auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
    return {button->mapTo(&dialog, QPoint(0, 0)), button->size()};
}

// A click aimed where Connect was lands on Connect after a refused password too: the
// buttons keep their place, and their size, whatever the footer says.
TEST(SheetFooterTest, TheButtonsKeepTheirPlaceWithAndWithoutASentence) {
    SheetFooter* footer = nullptr;
    const std::unique_ptr<QDialog> sheet(makeSheet(footer));
    sheet->show();
    QApplication::processEvents();
    const QRect cancel = placeOf(*sheet, "sheet.cancel");
    const QRect connect = placeOf(*sheet, "sheet.connect");
    EXPECT_LT(connect.width(), sheet->width() / 3) << "the buttons do not fill the width";
    const struct Case {
        const char* label;
        QString sentence;
        bool working;
    } cases[] = {
        {"working", {}, true},
        {"a short sentence", QStringLiteral("The password was refused."), false},
        {"a sentence over several lines",
         QStringLiteral("Stowlark could not open the backup at this location with this "
                        "password. Check the password on the recovery sheet of this backup, "
                        "then try again; nothing was changed."),
         false},
        {"nothing again", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        footer->showError(c.sentence);
        footer->setWorking(c.working, !c.working);
        QApplication::processEvents();
        EXPECT_EQ(placeOf(*sheet, "sheet.cancel"), cancel);
        EXPECT_EQ(placeOf(*sheet, "sheet.connect"), connect);
    }
    for (const auto& [name, sentence] : {std::pair{"sheet-footer-quiet", QString()},
                                         std::pair{"sheet-footer-message", cases[2].sentence}}) {
        EXPECT_TRUE(test::writeScreenshots(name, [sentence] {
            SheetFooter* shown = nullptr;
            QDialog* dialog = makeSheet(shown);
            shown->showError(sentence);
            return dialog;
        }));
    }
}

// Return on the primary button starts work that disables the button: the keyboard waits on
// the busy indicator, read as work under way, and comes back to the button at the end, never
// to the sheet's first field, which a screen reader would read again.
TEST(SheetFooterTest, WorkThatDisablesTheButtonKeepsTheKeyboardBesideIt) {
    SheetFooter* footer = nullptr;
    const std::unique_ptr<QDialog> sheet(makeSheet(footer));
    sheet->show();
    QApplication::setActiveWindow(sheet.get());
    footer->setWorking(false, true);
    footer->primary()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(footer->primary()->hasFocus());
    std::vector<QWidget*> focused;
    // The button lets the focus go before it is disabled: only where it lands counts.
    QObject::connect(qApp, &QApplication::focusChanged, sheet.get(), [&](QWidget*, QWidget* now) {
        if (now != nullptr) {
            focused.push_back(now);
        }
    });

    footer->setWorking(true, false);
    QWidget* holder = QApplication::focusWidget();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(footer->isAncestorOf(holder));
    EXPECT_NE(holder, footer->primary());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(holder)->text(QAccessible::Name),
              QStringLiteral("Working…"));
    footer->setWorking(false, true);
    EXPECT_TRUE(footer->primary()->hasFocus());
    EXPECT_EQ(focused, (std::vector<QWidget*>{holder, footer->primary()}));
}

} // namespace
} // namespace stowlark
