/*
 * Checks the kit's card pieces by building each one, laying it out, and reading back its pixels,
 * geometry, size hints and accessibility text. Most checks go through the fixture's render helper,
 * which takes a name, a width, a factory for the widget, and a check that is handed the built
 * widget and an Appearance. Other checks build a Page directly, call layOut and switch colours
 * with useAppearance. The appearance is set on the fixture, so one widget can be read again after
 * a switch without being built anew.
 */
#include "tests/app/screens/kit/KitRendering.hpp"

#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LinkButton.hpp"
#include "app/screens/kit/MetricTile.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/kit/StatusChip.hpp"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>

namespace stowlark {
namespace {

using test::Page;

// Adds nothing of its own: the tests use KitRenderingTest's render, layOut, pixelAt, useAppearance
// and accessibleText.
class CardPiecesTest : public test::KitRenderingTest {};

// Builds a headline above a wrapped secondary callout, as a card's content; each call builds a new
// widget so each Card gets its own.
QWidget* sampleCardContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // With no margins of its own, the content's geometry in the padding test shows only the inset
    // the Card adds.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new KitLabel(QStringLiteral("Everything in your home folder"), TextStyle::headline));
    auto* detail = new KitLabel(QStringLiteral("Backed up every hour to two destinations, and "
                                               "checked every week."),
                                TextStyle::callout, {}, Foreground::secondary);
    // Lets the long detail break over lines within the width the card offers rather than widening
    // the column.
    detail->setWordWrap(true);
    column->addWidget(detail);
    return content;
}

TEST_F(CardPiecesTest, CardFillFollowsTheAppearanceWithoutBeingRebuilt) {
    render(
        QStringLiteral("card"), 360, [] { return new Card(16, 14, sampleCardContent()); },
        [](QWidget& card, Appearance appearance) {
            // Reads 4 pixels down at the middle, inside the card's padding where no text is drawn,
            // so the pixel is the fill alone.
            const QColor fill = pixelAt(card, QPoint(card.width() / 2, 4));
            EXPECT_EQ(fill, Palette::cardBackground().resolved(appearance));
            EXPECT_EQ(card.width(), 360);
        });

    // One card built in light and then repainted in dark and in light again: the fill must follow
    // each switch both ways without a new Card.
    useAppearance(Appearance::light);
    Page page(new Card(16, 14, sampleCardContent()), 360);
    layOut(page);
    auto* card = page.findChild<Card*>();
    EXPECT_EQ(pixelAt(*card, QPoint(card->width() / 2, 4)), QColor(255, 255, 255));
    useAppearance(Appearance::dark);
    EXPECT_EQ(pixelAt(*card, QPoint(card->width() / 2, 4)), QColor(32, 34, 38));
    useAppearance(Appearance::light);
    EXPECT_EQ(pixelAt(*card, QPoint(card->width() / 2, 4)), QColor(255, 255, 255));
}

TEST_F(CardPiecesTest, CardPadsItsContentAndSpansTheWidthOffered) {
    Page page(new Card(16, 14, sampleCardContent()), 300);
    layOut(page);
    auto* card = page.findChild<Card*>();
    // Only direct children, so this finds the content widget handed to the Card and not the labels
    // nested inside it.
    QWidget* content = card->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(card->width(), 300);
    // The content sits 16 pixels in from every edge, the first value given to Card: at width 300
    // it spans x 16 to 283, 268 pixels wide.
    EXPECT_EQ(content->geometry(), card->rect().adjusted(16, 16, -16, -16));
    // The card adds no element of its own: its texts are read one by one.
    EXPECT_TRUE(card->accessibleName().isEmpty());
}

// Compares the Card's own shadow with a reference card that carries Qt's QGraphicsDropShadowEffect
// (5% black, blur 6, offset 0,2), pixel by pixel, for each content, scale and appearance.
TEST_F(CardPiecesTest, CardShadowLooksAsQtsDropShadowOfTheCard) {
    // A card tall enough that its shadow's edges are stretched, and one so short that its
    // shadow is blurred for its own height; at 100% and 150%, light and dark.
    struct Case {
        const char* name;
        std::function<QWidget*()> content;
        double scale;
    };
    const auto shortRow = [] { return new KitLabel(QStringLiteral("Short"), TextStyle::body); };
    const std::vector<Case> cases{{"tall", sampleCardContent, 1.0},
                                  {"tall", sampleCardContent, 1.5},
                                  {"short", shortRow, 1.0},
                                  {"short", shortRow, 1.5}};
    // Renders the page offscreen at the given device pixel ratio: a 300-wide page at 1.5 gives a
    // 450-pixel-wide image.
    const auto drawn = [](Page& page, double scale) {
        QImage image((QSizeF(page.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        page.render(&image);
        return image;
    };
    for (const Case& c : cases) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << c.scale << ", "
                                            << (appearance == Appearance::dark ? "dark" : "light"));
            useAppearance(appearance);
            // A tall case pads by 16, a short one by 4, which keeps the short card low enough that
            // its shadow is blurred for its own height.
            Page page(new Card(c.name == std::string("tall") ? 16 : 4, 14, c.content()), 300);
            layOut(page);
            Page reference(new Card(c.name == std::string("tall") ? 16 : 4, 14, c.content()), 300);
            // Only the reference card gets the effect, so any shadow on the first page is the one
            // Card draws itself.
            auto* shadow = new QGraphicsDropShadowEffect;
            shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.05f));
            shadow->setBlurRadius(6);
            shadow->setOffset(0, 2);
            reference.findChild<Card*>()->setGraphicsEffect(shadow);
            layOut(reference);
            // Both pages must lay out to the same size or the per-pixel comparison below would not
            // line up.
            ASSERT_EQ(page.size(), reference.size());
            const QImage image = drawn(page, c.scale);
            const QImage expected = drawn(reference, c.scale);
            // The shadow is there at all: just below the card the page is darker.
            const Card& card = *page.findChild<Card*>();
            // A point 2 logical pixels below the card's bottom edge, scaled to image pixels, is
            // compared with the image's last row, which is read as page with no shadow.
            const QPoint below =
                (QPointF(card.geometry().center().x(), card.geometry().bottom() + 2) * c.scale)
                    .toPoint();
            EXPECT_LT(qGray(image.pixel(below)),
                      qGray(image.pixel(QPoint(below.x(), image.height() - 1))));
            // The card itself is drawn straight onto the page, where Qt's effect draws it into a
            // transparent image first: its antialiased corners and text blend over the page a
            // level or two apart.
            const QRectF inside(card.geometry());
            int worst = 0;
            int worstInside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb a = image.pixel(x, y);
                    const QRgb b = expected.pixel(x, y);
                    // Difference as the largest of the three colour channels, 0 to 255; alpha is
                    // not compared.
                    const int apart =
                        std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                    // Maps the pixel back to logical coordinates to decide whether it falls on the
                    // card, whose blending differs, or on the page around it.
                    int& kept = inside.contains(QPointF(x, y) / c.scale) ? worstInside : worst;
                    kept = std::max(kept, apart);
                }
            }
            // Its blur is Qt's own, from a shape the card's size at its corners: the same pixels
            // at 100%; at 150%, where an edge falls between pixels, a 5% shadow a few levels of
            // 255 apart.
            EXPECT_LE(worst, c.scale == 1.0 ? 1 : 4);
            // The card itself may differ by up to 2 levels at 100% and 4 at 150%.
            EXPECT_LE(worstInside, c.scale == 1.0 ? 2 : 4);
        }
    }
}

// The title label shows the title upper-cased but its accessible name keeps the text as given and
// its role is Heading; the third argument names the action button.
TEST_F(CardPiecesTest, SectionHeaderShowsUpperCaseButIsReadAsWrittenAsAHeader) {
    int clicks = 0;
    render(
        QStringLiteral("section-header"), 360,
        [&clicks] {
            return new SectionHeader(
                QStringLiteral("Destinations"), [&clicks] { ++clicks; },
                QStringLiteral("Add a destination"));
        },
        [&clicks](QWidget& piece, Appearance) {
            auto& header = static_cast<SectionHeader&>(piece);
            EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("DESTINATIONS"));
            QAccessibleInterface* title =
                QAccessible::queryAccessibleInterface(header.titleLabel());
            EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Destinations"));
            EXPECT_EQ(title->role(), QAccessible::Heading);
            ASSERT_NE(header.actionButton(), nullptr);
            EXPECT_EQ(accessibleText(header.actionButton(), QAccessible::Name),
                      QStringLiteral("Add a destination"));
            // Counted from before the click, so the result holds however many times render runs
            // this check.
            const int before = clicks;
            header.actionButton()->click();
            EXPECT_EQ(clicks, before + 1);
        });
}

// A button appears only when both an action and its title are given: an empty action, or no title,
// leaves none.
TEST_F(CardPiecesTest, SectionHeaderShowsNoButtonWithoutBothActionAndTitle) {
    const SectionHeader titleOnly(QStringLiteral("Recent"), {}, QStringLiteral("See all"));
    const SectionHeader actionOnly(
        QStringLiteral("Recent"), [] {}, std::nullopt);
    EXPECT_EQ(titleOnly.actionButton(), nullptr);
    EXPECT_EQ(actionOnly.actionButton(), nullptr);
    // Checks the header has no button child of any kind.
    EXPECT_TRUE(titleOnly.findChildren<QAbstractButton*>().isEmpty());
}

// The tile is one accessible element named "caption: value" with no children; at its natural width
// the value is neither shrunk nor cut.
TEST_F(CardPiecesTest, MetricTileIsOneElementReadAsCaptionAndValue) {
    render(
        QStringLiteral("metric-tile"), 160,
        [] {
            return new MetricTile(QStringLiteral("2 hr. ago"), QStringLiteral("Last backup"),
                                  QStringLiteral("clock.arrow.circlepath"));
        },
        [](QWidget& tile, Appearance) {
            EXPECT_EQ(accessibleText(&tile, QAccessible::Name),
                      QStringLiteral("Last backup: 2 hr. ago"));
            EXPECT_EQ(QAccessible::queryAccessibleInterface(&tile)->childCount(), 0);
            EXPECT_EQ(static_cast<MetricTile&>(tile).valueScale(), 1.0);
            EXPECT_FALSE(static_cast<MetricTile&>(tile).valueIsCut());
        });
}

TEST_F(CardPiecesTest, MetricTileWithoutSymbolStartsItsCaptionAtTheEdge) {
    const MetricTile with(QStringLiteral("12"), QStringLiteral("Versions"),
                          QStringLiteral("clock.arrow.circlepath"));
    const MetricTile without(QStringLiteral("12"), QStringLiteral("Versions"));
    // The symbol adds to the minimum width, so a tile without one asks for less.
    EXPECT_LT(without.minimumSizeHint().width(), with.minimumSizeHint().width());
}

// The value shrinks in proportion to the width lost, down to 0.7, and past that is cut; its height
// stays the same, so it never wraps to a second line.
TEST_F(CardPiecesTest, LongMetricValueShrinksThenIsCutButNeverWraps) {
    const QString value = QStringLiteral("1,234,567,890 files");
    MetricTile tile(value, QStringLiteral("Protected"));
    const int natural = tile.sizeHint().width();
    const int height = tile.sizeHint().height();

    tile.resize(static_cast<int>(natural * 0.85), height);
    // For example, a natural width of 300 resized to 255 shrinks the value to about 0.85.
    EXPECT_NEAR(tile.valueScale(), 0.85, 0.02);
    EXPECT_FALSE(tile.valueIsCut());

    tile.resize(natural / 3, height);
    // A third of the width would need a scale near 0.33, below the floor, so the scale stays at
    // 0.7 and the value is cut.
    EXPECT_DOUBLE_EQ(tile.valueScale(), 0.7);
    EXPECT_TRUE(tile.valueIsCut());
    EXPECT_EQ(tile.sizeHint().height(), height);

    // A 90-wide tile saved as a screenshot to show the cut value.
    Page page(new MetricTile(value, QStringLiteral("Protected")), 90);
    layOut(page);
    page.grab().save(
        test::screenshotFolder().filePath(QStringLiteral("kit-metric-tile-narrow-light.png")));
}

TEST_F(CardPiecesTest, StatusChipIsReadAsItsTitle) {
    // One chip of each health state, on a card as the destination cards hold them.
    const std::vector<std::pair<HealthState, QString>> states{
        {HealthState::healthy, QStringLiteral("Healthy")},
        {HealthState::attention, QStringLiteral("Attention")},
        {HealthState::atRisk, QStringLiteral("At risk")},
        {HealthState::failed, QStringLiteral("Failed")}};
    // Four chips in a row inside a card, one per health state, each tinted for its state.
    render(
        QStringLiteral("status-chip"), 360,
        [&states] {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            for (const auto& [state, title] : states) {
                layout->addWidget(
                    new StatusChip(QStringLiteral("checkmark.circle.fill"), title, tint(state)));
            }
            layout->addStretch(1);
            return new Card(8, 14, row);
        },
        [&states](QWidget& card, Appearance) {
            const auto chips = card.findChildren<StatusChip*>();
            // Equal counts keep the index loop below within both lists; the loop expects the chips
            // to come back in the order they were added.
            ASSERT_EQ(chips.size(), static_cast<qsizetype>(states.size()));
            for (std::size_t index = 0; index < states.size(); ++index) {
                EXPECT_EQ(accessibleText(chips[static_cast<qsizetype>(index)], QAccessible::Name),
                          states[index].second);
                EXPECT_EQ(
                    QAccessible::queryAccessibleInterface(chips[static_cast<qsizetype>(index)])
                        ->childCount(),
                    0);
            }
        });
}

} // namespace
} // namespace stowlark
