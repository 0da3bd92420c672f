/*
 * Lays out and paints each Log row from its model's roles, and supplies the read-only text editor
 * that opens over a message. rowFonts caches the two fonts and their metrics for the list's font.
 * rowParts places the time, level and message rectangles, and sizeHint, paint and the editor all
 * go through it, so a row is measured, drawn and edited with the same geometry. messageHeight
 * wraps the message to the width left after the two fixed columns, which is how a row grows
 * taller.
 */
#include "app/screens/log/LogRowDelegate.hpp"

#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/TextStyle.hpp"
#include "app/screens/log/LogEntriesModel.hpp"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>

namespace stowlark {

namespace {

// Pixel geometry shared by sizeHint, paint and updateEditorGeometry; a change here moves all three
// alike.
constexpr int sideMargin = 12;
constexpr int verticalMargin = 4;
constexpr int spacing = 10;
constexpr int levelWidth = 62;

/// RowFonts are a row's two fonts and where each text's top lies below the row's inner top, so
/// that the three texts share their first baseline.
struct RowFonts {
    QFont caption;
    QFont message;
    QFontMetrics captionMetrics;
    QFontMetrics messageMetrics;
    int captionTop = 0;
    int messageTop = 0;
    int captionHeight = 0;
    int messageLine = 0;

    explicit RowFonts(const QFont& base)
        : caption(captionFont(base)), message(textFont(base, TextStyle::callout)),
          captionMetrics(caption), messageMetrics(message) {
        // The first lines align on the taller ascent. With a caption ascent of 10 and a message
        // ascent of 13, baseline is 13, captionTop is 3 and messageTop is 0.
        const int baseline = std::max(captionMetrics.ascent(), messageMetrics.ascent());
        captionTop = baseline - captionMetrics.ascent();
        messageTop = baseline - messageMetrics.ascent();
        captionHeight = captionMetrics.height();
        messageLine = messageMetrics.height();
    }

    /// timeWidth is the width of a time of day: times of one shape (digits in the same places)
    /// are as wide in the monospaced font, and a list holds few shapes.
    int timeWidth(const QString& time) const {
        // Digits become 0, so 9:05:12 and 3:41:59 share the shape 0:00:00 and one measured width.
        QString shape = time;
        for (QChar& character : shape) {
            if (character.isDigit()) {
                character = QLatin1Char('0');
            }
        }
        auto found = timeWidths.constFind(shape);
        if (found == timeWidths.constEnd()) {
            // Each shape is measured once. timeWidths is mutable because this is reached through a
            // const RowFonts.
            found = timeWidths.insert(shape, captionMetrics.horizontalAdvance(time));
        }
        return *found;
    }

private:
    static QFont captionFont(const QFont& base) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The monospaced system font takes the caption style's pixel size, so the time and level
        // columns follow that style's size.
        font.setPixelSize(QFontInfo(textFont(base, TextStyle::caption)).pixelSize());
        return font;
    }

    mutable QHash<QString, int> timeWidths;
};

const RowFonts& rowFonts(const QFont& base) {
    // Made again only when the list's font changes; rows are measured a thousand at a time.
    static thread_local std::optional<std::pair<QFont, RowFonts>> made;
    // A different list font rebuilds the fonts and drops every cached time width with them.
    if (!made || made->first != base) {
        made.emplace(base, RowFonts(base));
    }
    return made->second;
}

/// RowParts are where a row's three texts lie within its rectangle.
struct RowParts {
    QRect time;
    QRect level;
    QRect message;
};

constexpr int messageFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

RowParts rowParts(const QRect& rect, const RowFonts& fonts, const QString& time) {
    const int timeWidth = fonts.timeWidth(time);
    const int top = rect.top() + verticalMargin;
    RowParts parts;
    int x = rect.left() + sideMargin;
    // Time and level share the caption top, and x advances by each column's width plus spacing.
    // With a 60-pixel time, the level starts at 12+60+10 = 82 and the message at 82+62+10 = 154,
    // from the row's left.
    parts.time = QRect(x, top + fonts.captionTop, timeWidth, fonts.captionHeight);
    x += timeWidth + spacing;
    parts.level = QRect(x, top + fonts.captionTop, levelWidth, fonts.captionHeight);
    x += levelWidth + spacing;
    // The message gets what remains up to the right margin, at least 1, so wrapping is never
    // measured at a zero or negative width. Its height here is one line; paint and the editor
    // stretch the bottom.
    parts.message = QRect(x, top + fonts.messageTop, std::max(1, rect.right() - sideMargin - x + 1),
                          fonts.messageLine);
    return parts;
}

/// messageHeight is the height of the message wrapped to the width: one line, measured
/// quickly, when it fits on one.
int messageHeight(const RowFonts& fonts, const QString& message, int width) {
    const QFontMetrics& metrics = fonts.messageMetrics;
    // A newline forces the full measure even for short text, so only text that fits on one line
    // takes the fast path.
    if (!message.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(message) <= width) {
        return fonts.messageLine;
    }
    // A box 2^20 pixels tall leaves the height practically unbounded. The flags are those paint
    // draws with, so the measured and drawn wrapping agree.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), messageFlags, message).height();
}

/// rowWidth is the width the list gives its rows: its viewport's.
int rowWidth(const QStyleOptionViewItem& option) {
    // The viewport's width makes a row span the visible list; without an item view, option.rect's
    // width is used.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return view->viewport()->width();
    }
    return option.rect.width();
}

} // namespace

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RowFonts& fonts = rowFonts(option.font);
    const int width = rowWidth(option);
    // The rectangle is laid out at height 0, since measuring needs only its widths and tops.
    const RowParts parts =
        rowParts(QRect(0, 0, width, 0), fonts, index.data(LogEntriesModel::TimeRole).toString());
    const int message =
        messageHeight(fonts, index.data(Qt::DisplayRole).toString(), parts.message.width());
    // The row is as tall as its taller column, so a three-line message outgrows the one-line
    // caption.
    const int inner = std::max(fonts.captionTop + fonts.captionHeight, fonts.messageTop + message);
    // For example, messageTop 0 and a 48-pixel message give 48 + 2 × 4 = 56.
    return {width, inner + 2 * verticalMargin};
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const RowFonts& fonts = rowFonts(option.font);
    const QPalette& palette = option.palette;
    const RowParts parts =
        rowParts(option.rect, fonts, index.data(LogEntriesModel::TimeRole).toString());
    const QColor secondary = foregroundColour(palette, Foreground::secondary);
    painter->save();
    painter->setFont(fonts.caption);
    painter->setPen(secondary);
    painter->drawText(parts.time, Qt::AlignLeft | Qt::AlignTop,
                      index.data(LogEntriesModel::TimeRole).toString());
    painter->setPen(index.data(LogEntriesModel::IsErrorRole).toBool()
                        ? tint(HealthState::failed).resolved(palette)
                        : secondary);
    painter->drawText(parts.level, Qt::AlignLeft | Qt::AlignTop,
                      index.data(LogEntriesModel::LevelRole).toString());
    painter->setFont(fonts.message);
    painter->setPen(palette.color(QPalette::WindowText));
    QRect message = parts.message;
    // The message box reaches the row's inner bottom, so the wrapped lines after the first are
    // drawn too.
    message.setBottom(option.rect.bottom() - verticalMargin);
    painter->drawText(message, messageFlags, index.data(Qt::DisplayRole).toString());
    // The painter is restored before the ring, so the ring starts from the state paint received.
    painter->restore();
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        drawFocusRing(*painter, option.rect, palette);
    }
}

} // namespace stowlark

namespace stowlark {

QWidget* LogRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName(QStringLiteral("selectableMessage"));
    editor->setAccessibleName(QStringLiteral("Message"));
    // The text is read-only but selectable by mouse and keyboard, so it can be copied and never
    // changed.
    editor->setReadOnly(true);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no document margin, the text sits where paint draws it.
    editor->document()->setDocumentMargin(0);
    editor->setFont(rowFonts(option.font).message);
    // It lies over the drawn message, in the row's own colours.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, option.palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, option.palette.color(QPalette::WindowText));
    editor->setPalette(palette);
    return editor;
}

void LogRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The cast holds because createEditor makes only QPlainTextEdit editors.
    static_cast<QPlainTextEdit*>(editor)->setPlainText(index.data(Qt::DisplayRole).toString());
}

void LogRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void LogRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const RowFonts& fonts = rowFonts(option.font);
    QRect message =
        rowParts(option.rect, fonts, index.data(LogEntriesModel::TimeRole).toString()).message;
    // As in paint, the box reaches the row's inner bottom, so the editor covers every wrapped
    // line.
    message.setBottom(option.rect.bottom() - verticalMargin);
    editor->setGeometry(message);
}

} // namespace stowlark
