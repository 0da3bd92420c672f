/*
 * Checks the callout box used across the screens: its symbol, title, detail text and optional
 * action buttons. Two tests render it through KitRenderingTest's render, which takes an image
 * name, a width, a factory and a check run once per appearance. The tests confirm that long text
 * wraps instead of being cut off, that a callout without actions shows no buttons, and that
 * assistive tools see one group named by the title with the buttons reachable inside it and the
 * symbol hidden.
 */
#include "tests/app/screens/kit/KitRendering.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolView.hpp"

#include <QPushButton>

namespace stowlark {
namespace {

// The fixture adds nothing; it only gives these tests the shared render helper.
class CalloutBoxTest : public test::KitRenderingTest {};

// The title is long enough to wrap even at 560 pixels, and the detail holds explicit line breaks.
const QString longTitle = QStringLiteral(
    "Without Full Disk Access, “Mail” and “Messages” will be missing from the backup. Everything "
    "else in your home folder is still backed up.");
const QString longDetail = QStringLiteral(
    "1. Open the system settings.\n2. Choose Privacy, then Files and folders.\n3. Allow "
    "Stowlark to read your whole home folder, then come back here and press “Check again”.");

TEST_F(CalloutBoxTest, WrapsLongSentencesWithoutCuttingThemOff) {
    int checks = 0;
    // Two widths, each saved as its own image named after the width: callout-box-560 and
    // callout-box-300.
    for (int width : {560, 300}) {
        SCOPED_TRACE(width);
        render(
            QStringLiteral("callout-box-%1").arg(width), width,
            [&checks] {
                auto* open = new QPushButton(QStringLiteral("Open System Settings"));
                auto* again = new QPushButton(QStringLiteral("Check again"));
                // The connected lambda increments checks when “Check again” is clicked.
                QObject::connect(again, &QPushButton::clicked, [&checks] { ++checks; });
                return new CalloutBox(QStringLiteral("lock.shield"), longTitle, longDetail,
                                      {open, again});
            },
            [](QWidget& piece, Appearance) {
                auto& box = static_cast<CalloutBox&>(piece);
                // A title taller than one line of its font means it wrapped onto more lines
                // instead of being elided.
                EXPECT_GT(box.titleLabel()->height(), box.titleLabel()->fontMetrics().height());
                EXPECT_EQ(box.titleLabel()->text(), longTitle);
                EXPECT_EQ(box.detailLabel()->text(), longDetail);
                // Both action buttons end up inside the box.
                EXPECT_EQ(box.findChildren<QPushButton*>().size(), 2);
            });
    }
}

TEST_F(CalloutBoxTest, IsOneContainerAnnouncedByItsTitleWithItsButtonsReachable) {
    auto* button = new QPushButton(QStringLiteral("Add a destination"));
    CalloutBox box(QStringLiteral("externaldrive.badge.plus"),
                   QStringLiteral("One destination is one thing going wrong away from nothing"),
                   QStringLiteral("A second copy somewhere else — another disk, or cloud storage "
                                  "— covers the cases the first cannot: theft, fire, and the "
                                  "drive itself failing."),
                   {button});
    // The box reports itself as a Grouping, with the title as its name and the detail as its
    // description.
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&box);
    EXPECT_EQ(interface->role(), QAccessible::Grouping);
    EXPECT_EQ(interface->text(QAccessible::Name),
              QStringLiteral("One destination is one thing going wrong away from nothing"));
    EXPECT_TRUE(interface->text(QAccessible::Description).startsWith("A second copy"));
    bool reachesButton = false;
    // The walk covers only the box's direct accessible children: the button must be among them,
    // and any symbol view must be invisible and nameless.
    for (int i = 0; i < interface->childCount(); ++i) {
        QAccessibleInterface* child = interface->child(i);
        reachesButton = reachesButton || child->object() == button;
        if (qobject_cast<SymbolView*>(child->object())) {
            EXPECT_TRUE(child->state().invisible); // the symbol is never announced
            EXPECT_TRUE(child->text(QAccessible::Name).isEmpty());
        }
    }
    EXPECT_TRUE(reachesButton);
}

TEST_F(CalloutBoxTest, WithoutActionsShowsSymbolTitleAndDetailOnly) {
    render(
        QStringLiteral("callout-box-no-actions"), 420,
        [] {
            return new CalloutBox(
                QStringLiteral("questionmark.circle"),
                QStringLiteral("When will I actually need this?"),
                QStringLiteral("Not on this computer. Stowlark keeps the password in your "
                               "keyring, so restoring here never asks you for it."));
        },
        [](QWidget& box, Appearance) {
            // Made without actions, the box has no buttons, one symbol view and exactly two kit
            // labels, for the title and the detail.
            EXPECT_TRUE(box.findChildren<QAbstractButton*>().isEmpty());
            ASSERT_NE(box.findChild<SymbolView*>(), nullptr);
            EXPECT_EQ(box.findChild<SymbolView*>()->symbol(),
                      QStringLiteral("questionmark.circle"));
            EXPECT_EQ(box.findChildren<KitLabel*>().size(), 2);
        });
}

} // namespace
} // namespace stowlark
