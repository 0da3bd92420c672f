/*
 * Builds the sidebar as a list widget with one item per section and draws each row through a
 * delegate that insets the symbol and title and adds a capsule badge at the right end. The items
 * are created in sidebar order, so a section's enum value is its row index, and each keeps its raw
 * value so a selection can be turned back into a section. setRows rewrites texts, badges and
 * accessible labels in place and re-tints the icons only when a symbol differs. A palette change
 * re-tints the icons in the new accent and adjusts the highlight again. User selections go out
 * through chosen, while highlight moves the selection behind a flag that silences that signal.
 */
#include "app/screens/main/SidebarList.hpp"

#include "app/screens/kit/Contrast.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SymbolImage.hpp"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace stowlark {

namespace {

// rowHeight is a floor: the style's own height is raised to it, never lowered.
constexpr int rowHeight = 28;
constexpr int iconPixels = 16;
constexpr int badgeHeight = 18;
constexpr int badgePadding = 6;
constexpr int badgeMargin = 8;
constexpr int leadingMargin = 8;

/// BadgeDelegate draws the row as the style does, then the attention badge at its right end
/// as a capsule holding the count; the titles are short enough to leave it room.
class BadgeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width adds the leading inset and, for a row with a badge, the capsule and its right
    // margin, so the title and badge fit side by side; a badge "3" that is 7 px wide gives max(18,
    // 7 + 12) = 19, so 8 + 19 + 8 = 35 px are added.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), rowHeight));
        size.rwidth() += leadingMargin;
        const QString badge = index.data(SidebarList::BadgeRole).toString();
        if (!badge.isEmpty()) {
            size.rwidth() += badgeWidth(option.fontMetrics, badge) + badgeMargin;
        }
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString badge = index.data(SidebarList::BadgeRole).toString();
        // The highlight spans the row; its symbol and title keep a margin from the edge.
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QWidget* list = option.widget;
        QStyle* style = list ? list->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, list);
        QStyleOptionViewItem inset = option;
        inset.rect.setLeft(inset.rect.left() + leadingMargin);
        QStyledItemDelegate::paint(painter, inset, index);
        if (badge.isEmpty()) {
            return;
        }
        const int width = badgeWidth(option.fontMetrics, badge);
        // The capsule's right edge sits badgeMargin inside the row's, centred on the row's middle;
        // on a row whose rect has right 199 and centre y 14, a 19 px badge gets x 199 − 8 − 19 =
        // 172, y 14 − 9 = 5, size 19 × 18.
        const QRect capsule(option.rect.right() - badgeMargin - width,
                            option.rect.center().y() - badgeHeight / 2, width, badgeHeight);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // The count holds 4.5:1 on its capsule, on a selected row as on any other.
        const QColor text = palette.color(QPalette::HighlightedText);
        // A selected row fills the capsule with the highlighted text at a quarter alpha over the
        // highlight, passed through readableFill against that text, and writes the count in that
        // text; any other row uses the hairline colour and the window text.
        painter->setBrush(selected ? Contrast::readableFill(
                                         Contrast::composited(withAlpha(text, 0.25),
                                                              palette.color(QPalette::Highlight)),
                                         text)
                                   : Palette::hairline().resolved(palette));
        // A radius of half the height rounds both ends; at the minimum width of 18 the capsule is
        // a circle.
        painter->drawRoundedRect(capsule, badgeHeight / 2.0, badgeHeight / 2.0);
        painter->setPen(selected ? text : palette.color(QPalette::WindowText));
        painter->drawText(capsule, Qt::AlignCenter, badge);
        painter->restore();
    }

private:
    // The text's advance plus padding on both sides, never narrower than the capsule is tall, so
    // one digit still gets a round badge.
    static int badgeWidth(const QFontMetrics& metrics, const QString& badge) {
        return std::max(badgeHeight, metrics.horizontalAdvance(badge) + 2 * badgePadding);
    }
};

} // namespace

SidebarList::SidebarList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(QStringLiteral("Sections"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(iconPixels, iconPixels));
    setItemDelegate(new BadgeDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // rowOf depends on this order: the item for each section sits at the index of its enum value,
    // and TabRole keeps the raw value that the selection handler maps back to a section.
    for (Tab tab : allTabs) {
        auto* item = new QListWidgetItem(this);
        item->setData(TabRole, QString::fromUtf8(rawValue(tab).data(), rawValue(tab).size()));
    }
    // rows_ starts empty, so this first call counts as an icon change and paints every symbol;
    // with no assessments there are no badges.
    setRows(sidebarRows({}));
    keepHighlightReadable();
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // highlighting_ is up only inside highlight(), whose programmatic selection changes must
        // not be reported as the user's choice.
        if (highlighting_) {
            return;
        }
        const auto selected = selectedItems();
        if (selected.isEmpty()) {
            emit chosen(std::nullopt);
            return;
        }
        // Under single selection the front item is the only one, and its TabRole value was written
        // from rawValue, so the lookup finds its section.
        emit chosen(tabFromRawValue(selected.front()->data(TabRole).toString().toStdString()));
    });
}

void SidebarList::setRows(const std::vector<SidebarRow>& rows) {
    // Only the symbols decide whether icons are rebuilt; a badge going from 2 to 3 rewrites text
    // and data but leaves the icons.
    const bool iconsChanged =
        rows_.size() != rows.size() ||
        !std::ranges::equal(rows_, rows, [](const SidebarRow& a, const SidebarRow& b) {
            return a.symbol == b.symbol;
        });
    rows_ = rows;
    for (const SidebarRow& row : rows_) {
        // Every row's tab must name an item; rows from sidebarRows cover each section once.
        QListWidgetItem* item = rowOf(row.tab);
        item->setText(row.title);
        item->setData(BadgeRole, row.badge);
        item->setData(Qt::AccessibleTextRole, row.accessibleLabel);
    }
    if (iconsChanged) {
        paintIcons();
    }
}

void SidebarList::highlight(std::optional<Tab> tab) {
    // The flag spans the whole change because setCurrentItem and clearSelection report
    // itemSelectionChanged before returning.
    highlighting_ = true;
    if (tab) {
        setCurrentItem(rowOf(*tab));
    } else {
        clearSelection();
    }
    highlighting_ = false;
}

QListWidgetItem* SidebarList::rowOf(Tab tab) const {
    return item(static_cast<int>(tab));
}

void SidebarList::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    // Icons are tinted from the palette's accent, and the highlight was adjusted against the old
    // palette's colours, so both are redone whenever the palette changes.
    if (event->type() == QEvent::PaletteChange) {
        paintIcons();
        keepHighlightReadable();
    }
}

void SidebarList::keepHighlightReadable() {
    // Styles fill the selected row with the palette's highlight, which under its own text
    // often reads at less than 4.5:1: the highlight is darkened (or lightened) until it holds.
    QPalette own = palette();
    bool changed = false;
    // Only the Active and Inactive groups are adjusted; the Disabled group keeps the style's
    // highlight.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor fill = Contrast::readableFill(own.color(group, QPalette::Highlight),
                                                   own.color(group, QPalette::HighlightedText));
        // Setting the palette only on a real difference is what ends the round through changeEvent
        // that setPalette starts.
        if (fill != own.color(group, QPalette::Highlight)) {
            own.setColor(group, QPalette::Highlight, fill);
            changed = true;
        }
    }
    if (changed) {
        setPalette(own); // sends one more palette change, which then finds nothing to change
    }
}

void SidebarList::paintIcons() {
    // Each icon is tinted from rows_, so only rows already set get one, all in the same accent.
    const QColor colour = Palette::accent().resolved(palette());
    for (const SidebarRow& row : rows_) {
        rowOf(row.tab)->setIcon(symbolIcon(row.symbol, colour));
    }
}

} // namespace stowlark
