#include "app/screens/kit/KitLabel.hpp"

#include <QFont>
#include <functional>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

// A label remembers the heights it answered: after each change it answers what a plain label
// of the same text, font and margins answers, never a height it measured before the change.
TEST(KitLabelTest, AfterEveryChangeTheHeightForAWidthIsThatOfAPlainLabel) {
    KitLabel label(QStringLiteral("Backed up every hour to two destinations."), TextStyle::body);
    label.setWordWrap(true);
    QLabel plain(label.text());
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(label.font());
    plain.setWordWrap(true);

    struct Change {
        const char* name;
        std::function<void(QLabel&)> apply;
    };
    const QString longer =
        QStringLiteral("Backed up every hour to two destinations, and checked every week, with a "
                       "restore test of a few files every month.");
    const Change changes[] = {
        {"as made", [](QLabel&) {}},
        {"a longer text", [&](QLabel& each) { each.setText(longer); }},
        {"a larger font",
         [](QLabel& each) {
             QFont font = each.font();
             font.setPixelSize(font.pixelSize() * 2);
             each.setFont(font);
         }},
        {"margins around the contents",
         [](QLabel& each) { each.setContentsMargins(10, 12, 10, 12); }},
        {"a margin", [](QLabel& each) { each.setMargin(6); }},
        {"an indent", [](QLabel& each) { each.setIndent(30); }},
        {"rich text", [](QLabel& each) { each.setTextFormat(Qt::RichText); }},
        {"no wrapping", [](QLabel& each) { each.setWordWrap(false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(label);
        change.apply(plain);
        // Each change is first asked at a width measured before it.
        for (const int width : {120, 260, 120}) {
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << width;
        }
    }
}

} // namespace
} // namespace stowlark
