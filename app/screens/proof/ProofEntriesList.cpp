#include "app/screens/proof/ProofEntriesList.hpp"

#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/ItemViewAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/TextStyle.hpp"
#include "app/screens/proof/ProofEntriesModel.hpp"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <algorithm>

namespace stowlark {

namespace {

constexpr int spacing = 10;
constexpr int rowSpacing = 16;
constexpr int sentenceFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

/// markPixels is the mark's size: the body text's.
int markPixels() {
    return pixelSize(TextStyle::body);
}

/// sentenceRect is where a row's sentence lies in a row at the rectangle.
QRect sentenceRect(const QRect& row) {
    const int left = row.left() + markPixels() + spacing;
    return {left, row.top(), std::max(1, row.right() - left + 1), row.height()};
}

/// rowHeight is the height of a row at the width: its wrapped sentence or its mark, whichever
/// is taller, and the space before the next row.
int rowHeight(const QFont& base, const QString& sentence, int width, bool last) {
    const QFontMetrics metrics(textFont(base, TextStyle::body));
    const QRect text = sentenceRect(QRect(0, 0, width, 0));
    const int height =
        metrics.boundingRect(QRect(0, 0, text.width(), 1 << 20), sentenceFlags, sentence).height();
    return std::max(markPixels(), height) + (last ? 0 : rowSpacing);
}

class EntryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (const auto* list = qobject_cast<const ProofEntriesList*>(option.widget)) {
            const int width = list->viewport()->width();
            return {width, list->rowHeight(index.row(), width)};
        }
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int width = view ? view->viewport()->width() : option.rect.width();
        const bool last = index.row() == index.model()->rowCount() - 1;
        return {width, rowHeight(option.font, index.data().toString(), width, last)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* model = static_cast<const ProofEntriesModel*>(index.model());
        const ProofEntryRow& row = model->row(index.row());
        const QPalette& palette = option.palette;
        const QFont font = textFont(option.font, TextStyle::body);
        // The mark is centred on the sentence's first line, as it sat beside its label.
        const int firstLine = QFontMetrics(font).height();
        const int pixels = markPixels();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        drawSymbol(*painter,
                   QRectF(option.rect.left(),
                          option.rect.top() + std::max(0, firstLine - pixels) / 2, pixels, pixels),
                   row.mark.symbol, pixels, row.mark.colour.resolved(palette));
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::WindowText));
        painter->drawText(sentenceRect(option.rect), sentenceFlags, row.sentence);
        painter->restore();
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            drawFocusRing(*painter, option.rect, palette);
        }
    }
};

} // namespace

ProofEntriesList::ProofEntriesList(ProofEntriesModel* model, QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("checkedEntries"));
    setAccessibleName(QStringLiteral("What has been checked"));
    guardCellQueries(this);
    tellCurrentRowOnFocus(this);
    model->setParent(this);
    setModel(model);
    setItemDelegate(new EntryDelegate(this));
    // The entries are read one by one, as the Log's are: the list is a stop of the keyboard
    // whose arrows go through its rows, each told as it becomes current, with nothing to
    // choose (a screen reader's flat review of rows drawn by a delegate reaches the first row
    // alone). The page scrolls, the list never does.
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Other rows wrap anew.
    const auto changed = [this] {
        forgetHeights();
        updateGeometry();
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
}

void ProofEntriesList::forgetHeights() {
    heights_ = {};
}

int ProofEntriesList::rowHeight(int row, int width) const {
    const auto rows = static_cast<std::size_t>(model()->rowCount());
    if (heights_[0].width != width) {
        std::swap(heights_[0], heights_[1]);
        if (heights_[0].width != width) {
            heights_[0] = {width, {}};
        }
    }
    if (heights_[0].rows.size() != rows) {
        heights_[0].rows.assign(rows, -1);
    }
    int& height = heights_[0].rows[static_cast<std::size_t>(row)];
    if (height < 0) {
        height = stowlark::rowHeight(font(), model()->index(row, 0).data().toString(), width,
                                     static_cast<std::size_t>(row) == rows - 1);
    }
    return height;
}

int ProofEntriesList::leastHeight(int rows) {
    return rows > 0 ? rows * (markPixels() + rowSpacing) - rowSpacing : 0;
}

int ProofEntriesList::heightForWidth(int width) const {
    const int rows = model()->rowCount();
    int height = 0;
    for (int row = 0; row < rows; ++row) {
        height += rowHeight(row, width);
    }
    return height;
}

QSize ProofEntriesList::sizeHint() const {
    const int width = std::max(1, this->width());
    return {width, heightForWidth(width)};
}

QSize ProofEntriesList::minimumSizeHint() const {
    return {0, 0};
}

void ProofEntriesList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // The list is as tall as its rows: the page around it scrolls the current row into sight.
    if (!current.isValid() || !hasFocus()) {
        return;
    }
    for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (auto* page = qobject_cast<QScrollArea*>(above); page && page->widget()) {
            const QRect row = visualRect(current);
            const QPoint centre = viewport()->mapTo(page->widget(), row.center());
            page->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + rowSpacing);
            return;
        }
    }
}

void ProofEntriesList::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetHeights();
    }
}

void ProofEntriesList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A new width wraps the sentences anew: the rows are laid out again on the next turn (not a
    // tenth of a second later, as a list that wraps its items would) and the list asks for its
    // new height.
    if (event->size().width() != event->oldSize().width()) {
        scheduleDelayedItemsLayout();
        updateGeometry();
    }
}

} // namespace stowlark
