/*
 * Builds the "Skipped automatically" section: a heading, an introduction, and then, for each
 * catalogue category, a checkable disclosure button followed by a content widget with the
 * category's explanation and one row per rule. Each button's toggled signal shows or hides its
 * content and adds or removes the category title in the caller's expanded set. That same set
 * decides, at construction, which groups start open. toggle finds a button again by its object
 * name, "category." plus the title, so that name and the lookup must stay in step.
 */
#include "app/screens/sources/DefaultExclusionsSection.hpp"

#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace stowlark {

namespace {

using DefaultExcludeCatalog::Category;

/// DisclosureButton is a borderless tool button that still shows where the keyboard is: the
/// style sheet that takes its border away takes the style's focus frame with it.
class DisclosureButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // The ring is painted after the button's own paint, so it lies on top. It is drawn only while
    // the window records that focus moved by keyboard, so a mouse click draws no ring.
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            drawFocusRing(painter, rect(), palette());
        }
    }
};

// Converts by the view's size, so the view need not end in a null character.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// ruleRow puts the pattern beside its reason and marks the whole row as one element, labelled
// "pattern: reason".
QWidget* ruleRow(const DefaultExcludeCatalog::Rule& rule) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* pattern = new KitLabel(text(rule.pattern), TextStyle::caption);
    pattern->setTextFormat(Qt::PlainText);
    // The system's fixed font comes at its own size; taking the caption label's pixel size keeps
    // the pattern level with the reason beside it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pattern->font().pixelSize());
    pattern->setFont(mono);
    // Stretch 0 keeps the pattern at its natural width; the reason takes stretch 1, so the rest of
    // the width goes to it, and it wraps there.
    layout->addWidget(pattern, 0, Qt::AlignTop);
    auto* reason = new KitLabel(text(rule.reason), TextStyle::caption, {}, Foreground::secondary);
    reason->setTextFormat(Qt::PlainText);
    reason->setWordWrap(true);
    layout->addWidget(reason, 1, Qt::AlignTop);
    markAsOneElement(row, text(rule.pattern) + QStringLiteral(": ") + text(rule.reason));
    return row;
}

// The top margin of 4 parts the opened content from its button above.
QWidget* categoryContent(Category category) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    auto* explanation = new KitLabel(text(DefaultExcludeCatalog::explanation(category)),
                                     TextStyle::callout, {}, Foreground::secondary);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    for (const auto& rule : DefaultExcludeCatalog::rules(category)) {
        column->addWidget(ruleRow(rule));
    }
    return content;
}

} // namespace

// For example, a category titled T with 3 rules gives "T, 3 rules".
QString categoryAccessibleLabel(Category category) {
    return text(rawValue(category)) + QStringLiteral(", ") +
           QString::number(DefaultExcludeCatalog::rules(category).size()) +
           QStringLiteral(" rules");
}

DefaultExclusionsSection::DefaultExclusionsSection(QSet<QString>& expanded, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("skippedAutomatically"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new KitLabel(QStringLiteral("Skipped automatically"), TextStyle::headline);
    markAsHeading(heading, heading->text());
    column->addWidget(heading);
    auto* intro = new KitLabel(QStringLiteral("Stowlark leaves out things that rebuild "
                                              "themselves, and things that are harmful to copy. "
                                              "Nothing you have made is on this list."),
                               TextStyle::body, {}, Foreground::secondary);
    intro->setWordWrap(true);
    column->addWidget(intro);

    // The object name and the entry in expanded are both keyed on the raw-value title, so titles
    // must differ between categories for toggle and the set to tell them apart.
    for (const auto category : allCases<Category>()) {
        const QString title = text(rawValue(category));
        auto* button = new DisclosureButton;
        button->setObjectName(QStringLiteral("category.") + title);
        button->setText(title);
        markAsDisclosure(button, categoryAccessibleLabel(category));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        // A disclosure label, not a button that stays pressed while its group is open.
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
        column->addWidget(button, 0, Qt::AlignLeft);
        auto* content = categoryContent(category);
        column->addWidget(content);

        // show keeps the arrow and the content's visibility in step; it runs once for the starting
        // state and again on each toggle.
        const auto show = [button, content](bool open) {
            button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            content->setVisible(open);
        };
        const bool open = expanded.contains(title);
        // Checked before the connection below exists, so setting the starting state writes nothing
        // back into the set.
        button->setChecked(open);
        show(open);
        // expanded is captured by reference, so the set must outlive this widget and every button
        // in it.
        connect(button, &QToolButton::toggled, this, [&expanded, title, show](bool opened) {
            if (opened) {
                expanded.insert(title);
            } else {
                expanded.remove(title);
            }
            show(opened);
        });
    }
}

// findChild searches all descendants and returns null when no button has that name.
QToolButton* DefaultExclusionsSection::toggle(Category category) const {
    return findChild<QToolButton*>(QStringLiteral("category.") + text(rawValue(category)));
}

} // namespace stowlark
