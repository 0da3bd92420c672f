/*
 * A two-pane acknowledgements browser: a list of components on the left, and a scroll area on the
 * right showing the page of the selected one. The selection is kept as the component's name in
 * selected_. showPage looks that name up and builds a fresh page each time, or a placeholder when
 * nothing matches. The constructor selects the first row with signals blocked and then calls
 * showPage itself, so the first page is built once.
 */
#include "app/shell/acknowledgements/AcknowledgementsView.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/shell/acknowledgements/AcknowledgementTexts.hpp"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace stowlark {

namespace {

// Pixel sizes for the row captions and licence text, and for the page's component title.
constexpr int captionPixels = 10;
constexpr int title2Pixels = 17;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QLabel* label(const QString& value, Qt::TextFormat format = Qt::PlainText) {
    auto* label = new QLabel(value);
    label->setTextFormat(format);
    label->setWordWrap(true);
    return label;
}

// Dims a label and optionally sets its pixel size; zero keeps the current font size.
QLabel* secondary(QLabel* label, int pixelSize = 0) {
    // PlaceholderText is the palette's dimmed text, light or dark.
    label->setForegroundRole(QPalette::PlaceholderText);
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    return label;
}

// One list row: the name over the version and licence caption. Neither wraps, so each row stays
// two lines high.
QWidget* row(const Acknowledgements::Component& component) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    auto* name = label(text(component.name));
    name->setWordWrap(false);
    auto* caption = secondary(label(AcknowledgementTexts::rowCaption(component)), captionPixels);
    caption->setWordWrap(false);
    layout->addWidget(name);
    layout->addWidget(caption);
    return row;
}

// One component's page, top to bottom: title, version line, link, the why text, a divider, then
// the licence text. The final stretch pushes the page to the top of the scroll area.
QWidget* page(const Acknowledgements::Component& component, const ResourceBundle& bundle) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* name = label(text(component.name));
    name->setObjectName(QStringLiteral("componentName"));
    QFont titleFont = name->font();
    titleFont.setPixelSize(title2Pixels);
    titleFont.setWeight(QFont::DemiBold);
    name->setFont(titleFont);
    markAsHeading(name, text(component.name));
    layout->addWidget(name);

    layout->addWidget(secondary(label(AcknowledgementTexts::versionLine(component))));

    const QUrl target = AcknowledgementTexts::linkTarget(component);
    // The href is the link target, fully encoded and HTML-escaped. The visible text is the
    // component's url as written. When linkTarget falls back, the link shows the text but opens
    // the root.
    auto* link = label(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(target.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                text(component.url).toHtmlEscaped()),
                       Qt::RichText);
    link->setObjectName(QStringLiteral("componentLink"));
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    layout->addWidget(link);

    layout->addWidget(label(text(component.why)));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // The licence is shown in the system's fixed-width font at caption size, selectable by mouse
    // and keyboard, and gets its own accessible name.
    auto* license = label(text(Acknowledgements::licenseText(component, bundle)));
    license->setObjectName(QStringLiteral("licenseText"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(captionPixels);
    license->setFont(mono);
    license->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    license->setAccessibleName(AcknowledgementTexts::licenseAccessibleLabel(component));
    layout->addWidget(license);
    layout->addStretch();
    return page;
}

QWidget* placeholder() {
    auto* text = new QLabel(QStringLiteral("Select a component"));
    text->setObjectName(QStringLiteral("selectComponent"));
    text->setAlignment(Qt::AlignCenter);
    return text;
}

} // namespace

AcknowledgementsView::AcknowledgementsView(std::vector<Acknowledgements::Component> components,
                                           ResourceBundle bundle, QWidget* parent)
    : QWidget(parent), components_(std::move(components)), bundle_(std::move(bundle)) {
    sidebar_ = new QListWidget;
    sidebar_->setObjectName(QStringLiteral("componentList"));
    sidebar_->setAccessibleName(QStringLiteral("Components"));
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setMinimumWidth(180);
    sidebar_->setMaximumWidth(240);
    for (const auto& component : components_) {
        auto* item = new QListWidgetItem(sidebar_);
        // The name stored under UserRole is the key showPage matches. With duplicate names the
        // first match wins.
        item->setData(Qt::UserRole, text(component.name));
        item->setData(Qt::AccessibleTextRole, AcknowledgementTexts::rowAccessibleLabel(component));
        QWidget* content = row(component);
        // The item takes the row widget's preferred size, so the list leaves room for both lines.
        item->setSizeHint(content->sizeHint());
        sidebar_->setItemWidget(item, content);
    }

    detail_ = new QScrollArea;
    detail_->setObjectName(QStringLiteral("componentPage"));
    detail_->setWidgetResizable(true);
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The link and the licence text are the stops; the area scrolls to the one that takes focus.
    detail_->setFocusPolicy(Qt::NoFocus);

    auto* split = new QSplitter;
    split->setChildrenCollapsible(false);
    split->addWidget(sidebar_);
    split->addWidget(detail_);
    // The detail pane gets any extra width, and the panes start at 200 and 520.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 520});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // A null current item (for example when the list is cleared) clears the selection before the
    // page is rebuilt.
    connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        selected_ = current != nullptr ? current->data(Qt::UserRole).toString() : QString();
        showPage();
    });
    if (!components_.empty()) {
        selected_ = text(components_.front().name);
        // Signals are blocked so setCurrentRow does not run the handler; showPage below builds the
        // page once. With no components, only the placeholder is shown.
        const QSignalBlocker quiet(sidebar_);
        sidebar_->setCurrentRow(0);
    }
    showPage();
}

void AcknowledgementsView::showPage() {
    // Finds the first component whose name matches the selection.
    const auto found = std::find_if(components_.begin(), components_.end(),
                                    [&](const auto& c) { return text(c.name) == selected_; });
    // setWidget deletes the page it replaces.
    detail_->setWidget(found != components_.end() ? page(*found, bundle_) : placeholder());
}

} // namespace stowlark
