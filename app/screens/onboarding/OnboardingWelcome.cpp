/*
 * Builds the first-run welcome page: a scrolled column with the header, three feature cards and a
 * note, above a fixed footer holding a divider, a time estimate, "Get started" and, only when an
 * onRestore callback is given, a restore button. Each helper in the anonymous namespace returns a
 * new widget with no parent, which gets its parent when added to a layout. The two callbacks are
 * moved into the buttons' click lambdas. The page background is painted by paintEvent, and the
 * scroll area and its contents skip their own fill so that colour shows through.
 */
#include "app/screens/onboarding/OnboardingWelcome.hpp"

#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/SymbolView.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace stowlark {

namespace {

/// AppImage is the running program's own icon, hidden from screen readers.
class AppImage : public QWidget {
public:
    // The fixed 72-pixel square stops the header row from stretching or squeezing the image as the
    // title beside it wraps.
    AppImage() {
        setFixedSize(72, 72);
        setObjectName(QStringLiteral("appImage"));
        markAsDecorative(this);
    }

protected:
    // The application's window icon is scaled into the whole square; a drawn symbol in the accent
    // colour is used only when no window icon is set.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&painter, rect());
            return;
        }
        // Without an installed icon the page still shows the product's mark.
        drawSymbol(painter, QRectF(rect()), QStringLiteral("lock.shield.fill"), 56,
                   Palette::accent().resolved(palette()));
    }
};

/// IconTile is a feature row's symbol on a faint accent tile.
class IconTile : public QWidget {
public:
    // The symbol name is kept so that each repaint draws the same symbol on the fixed 40-pixel
    // tile.
    explicit IconTile(QString symbol) : symbol_(std::move(symbol)) {
        setFixedSize(40, 40);
        setObjectName(QStringLiteral("iconTile"));
        markAsDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Palette::accent().resolved(palette());
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        // The tile uses the accent colour at 0.12 alpha, and the symbol is drawn at full accent,
        // so the same accent gives both the background and the mark.
        painter.fillPath(tile, withAlpha(accent, 0.12));
        drawSymbol(painter, QRectF(rect()), symbol_, 18, accent);
    }

private:
    QString symbol_;
};

/// pillar is one feature row: a card with the symbol tile, the title and the detail.
QWidget* pillar(const QString& symbol, const QString& title, const QString& detail) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Top alignment keeps the tile level with the title when the detail wraps onto several lines.
    row->addWidget(new IconTile(symbol), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new KitLabel(title, TextStyle::headline));
    auto* detailLabel = new KitLabel(detail, TextStyle::callout, {}, Foreground::secondary);
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    // Stretch 1 gives the text column all the spare width, so the wrapping detail fills the card
    // rather than the tile growing.
    row->addLayout(texts, 1);
    auto* card = new Card(16, 14, content);
    card->setObjectName(QStringLiteral("pillar"));
    // The card carries one combined text, for example "Tested, not assumed. Every week Stowlark
    // verifies…", so the title and detail are read together.
    markAsOneElement(card, title + QStringLiteral(". ") + detail);
    return card;
}

// Turns on word wrap and returns the same label, so a new label can be wrapped inline inside
// addWidget.
KitLabel* wrapping(KitLabel* label) {
    label->setWordWrap(true);
    return label;
}

// The header row puts the app image beside the title and tagline, with the image aligned to the
// top.
QWidget* header() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("welcomeHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new AppImage, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = new KitLabel(QStringLiteral("Backups you can prove."), TextStyle::body);
    // The label is built with the body style and then its font is replaced with a 30-point
    // DemiBold system font, so the title ends up larger than any TextStyle used on this page.
    title->setFont(systemFont(title->font(), 30, QFont::DemiBold));
    texts->addWidget(wrapping(title));
    texts->addWidget(wrapping(new KitLabel(
        QStringLiteral("Stowlark keeps encrypted copies of your files — and then keeps checking "
                       "that they can actually be restored."),
        TextStyle::title3, {}, Foreground::secondary)));
    row->addLayout(texts, 1);
    // The combined text starts with the product name and uses a comma where the shown tagline has
    // a dash, so it differs from the visible words.
    markAsOneElement(header,
                     QStringLiteral("Stowlark. Backups you can prove. Stowlark keeps encrypted "
                                    "copies of your files, and then keeps checking that they can "
                                    "actually be restored."));
    return header;
}

QWidget* resticNote() {
    const QString text = QStringLiteral(
        "Built on restic, which is open source and documented. If Stowlark ever disappears, your "
        "backups are still readable with a free tool and your password — we print the "
        "instructions on your recovery sheet.");
    auto* note = new QWidget;
    note->setObjectName(QStringLiteral("resticNote"));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The symbol is sized to the caption text's pixel size and drawn in a grey that changes
    // between the light and dark appearance.
    row->addWidget(
        new SymbolView(QStringLiteral("shippingbox"), pixelSize(TextStyle::caption),
                       Palette::adaptive(QColor(0x80, 0x80, 0x80), QColor(0x98, 0x98, 0x9d))),
        0, Qt::AlignTop);
    row->addWidget(wrapping(new KitLabel(text, TextStyle::callout, {}, Foreground::secondary)), 1);
    // The same text shown in the label is set as the whole note's single text.
    markAsOneElement(note, text);
    return note;
}

} // namespace

OnboardingWelcome::OnboardingWelcome(std::function<void()> onContinue,
                                     std::function<void()> onRestore, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("onboardingWelcome"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->setSpacing(16);
    // What is read scrolls on a screen too small for it; "Get started" stays in view.
    auto* scrolled = new QWidget;
    auto* page = new QVBoxLayout(scrolled);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(22);
    page->addWidget(header());

    auto* pillars = new QVBoxLayout;
    pillars->setSpacing(10);
    pillars->addWidget(pillar(
        QStringLiteral("lock.shield.fill"),
        QStringLiteral("Encrypted before it leaves this computer"),
        QStringLiteral("Stowlark generates a long random password and encrypts everything here, "
                       "on your machine. The disk or the cloud account at the other end only ever "
                       "sees unreadable data — and so does anyone who gets hold of it.")));
    pillars->addWidget(pillar(
        QStringLiteral("checkmark.seal.fill"), QStringLiteral("Tested, not assumed"),
        QStringLiteral("Every week Stowlark verifies the backup's integrity. Every month it takes "
                       "real files back out of it and compares them, byte for byte, against your "
                       "originals. A backup nobody has ever restored is a guess.")));
    pillars->addWidget(pillar(
        QStringLiteral("doc.text.fill"), QStringLiteral("Proof in plain English"),
        QStringLiteral("“Verified 4 February. 12 of 12 test files restored and matched.” Dated, "
                       "specific, and exportable as a PDF for anyone who has to be shown.")));
    page->addLayout(pillars);
    // On a tall window this stretch pushes the note down to the bottom of the column, below the
    // feature cards.
    page->addStretch(1);
    page->addWidget(resticNote());
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("onboardingWelcomeScroll"));
    // A resizable widget with the horizontal bar off follows the viewport's width, so long labels
    // wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Text only: the keyboard's first stop is "Get started", not an unnamed area.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(scrolled);
    // The scroll area fills what it holds with the window colour; the page shows through.
    scrolled->setAutoFillBackground(false);
    // The viewport is also left unfilled; if either it or the contents widget filled, the page
    // background would be covered.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* footer = new QVBoxLayout;
    footer->setSpacing(16);
    footer->addWidget(new Divider);
    auto* actions = new QHBoxLayout;
    actions->addWidget(new KitLabel(QStringLiteral("Setting up takes about two minutes."),
                                    TextStyle::callout, {}, Foreground::secondary));
    actions->addStretch(1);
    button_ = new QPushButton(QStringLiteral("Get started"));
    // This is the same object name the steps' primary button uses, so a lookup by that name finds
    // whichever button is on the page being shown.
    button_->setObjectName(QStringLiteral("onboarding.continue"));
    button_->setAccessibleName(QStringLiteral("Get started"));
    button_->setMinimumHeight(32);
    makeDefaultInDialog(button_);
    // The callback is checked for emptiness on each click, so a default-constructed onContinue
    // makes the button do nothing.
    connect(button_, &QPushButton::clicked, this, [onContinue = std::move(onContinue)] {
        if (onContinue) {
            onContinue();
        }
    });
    actions->addWidget(button_);
    // With the default empty onRestore no restore button is made, restore_ stays null and
    // restoreButton returns null.
    if (onRestore) {
        restore_ = makeButton("onboarding.restoreExisting",
                              QStringLiteral("Restore from an existing backup…"));
        restore_->setAccessibleName(QStringLiteral("Restore from an existing backup…"));
        restore_->setAccessibleDescription(
            QStringLiteral("Connects a backup made on another computer, with the password from "
                           "its recovery sheet"));
        restore_->setMinimumHeight(32);
        // This lambda skips the emptiness check because the branch above has already ensured
        // onRestore is set.
        connect(restore_, &QPushButton::clicked, this,
                [onRestore = std::move(onRestore)] { onRestore(); });
        // Inserting at the index of "Get started" places the restore button just before it, to its
        // left on screen.
        actions->insertWidget(actions->indexOf(button_), restore_);
    }
    footer->addLayout(actions);
    outer->addLayout(footer);
    if (restore_) {
        // Beside "Get started", but after it for the keyboard: the first stop stays the
        // button most people want.
        setTabOrder(button_, restore_);
    }
}

// Fills the whole widget with the page background, resolved against the current palette so that it
// follows the appearance.
void OnboardingWelcome::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
}

} // namespace stowlark
