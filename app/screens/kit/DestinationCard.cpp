/*
 * Builds a destination's card once from its content and then patches it. The header's disc, chip
 * and labels are kept and retexted, and the part below them is replaced only when its kind or
 * activity changes. lower_ points at whichever lower widget exists, and setContent casts it by the
 * previous content's lowerPart, so the two must stay in step. The card's accessible label is
 * renewed on each change, but changes that move only the progress are held back by a one-second
 * single-shot timer that relabels the card when it fires.
 */
#include "app/screens/kit/DestinationCard.hpp"

#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/DestinationProgressBlock.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/StatusChip.hpp"
#include "app/screens/kit/SymbolDisc.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

namespace {

// Comparing first leaves a label whose text is unchanged untouched.
void setText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

} // namespace

DestinationCard::DestinationCard(const DestinationCardInputs& inputs, Date now, QWidget* parent)
    : QWidget(parent), content_(destinationCardContent(inputs, now)) {
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    const AdaptiveColor& stateTint = tint(content_.state);
    disc_ = new SymbolDisc(content_.symbol, 34, 15, stateTint, 0.14);
    header->addWidget(disc_, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = new KitLabel(content_.name, TextStyle::headline);
    name_->setWordWrap(true);
    titles->addWidget(name_);
    auto* subtitle = new QHBoxLayout;
    subtitle->setSpacing(6);
    kind_ = new KitLabel(content_.kindLabel, TextStyle::caption, {}, Foreground::secondary);
    subtitle->addWidget(kind_);
    lastBackupDot_ = new KitLabel(middleDot(), TextStyle::caption, {}, Foreground::secondary);
    subtitle->addWidget(lastBackupDot_);
    lastBackup_ = new KitLabel(content_.lastBackup.value_or(QString()), TextStyle::caption, {},
                               Foreground::secondary);
    subtitle->addWidget(lastBackup_);
    // The dot and the time are shown or hidden together, so no dot is left standing when there is
    // no last backup.
    lastBackupDot_->setVisible(content_.lastBackup.has_value());
    lastBackup_->setVisible(content_.lastBackup.has_value());
    subtitle->addStretch(1);
    titles->addLayout(subtitle);
    header->addLayout(titles, 1);
    chip_ = new StatusChip(content_.symbol, content_.chipTitle, stateTint);
    header->addWidget(chip_, 0, Qt::AlignTop);
    column_->addLayout(header);

    // makeLowerPart returns null when nothing goes below the header, and only a real widget is
    // added.
    if ((lower_ = makeLowerPart())) {
        column_->addWidget(lower_);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Card takes ownership of body and pads it by 16 with corners of radius 14.
    layout->addWidget(new Card(16, 14, body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    markAsOneElement(this, content_.accessibleLabel);
    spokenProgress_.setSingleShot(true);
    spokenProgress_.setInterval(1000);
    // When the timer fires, it labels the card with content_ as it is then, the latest percentage,
    // not the one that started the timer.
    connect(&spokenProgress_, &QTimer::timeout, this,
            [this] { markAsOneElement(this, content_.accessibleLabel); });
}

void DestinationCard::setContent(const DestinationCardContent& content) {
    // Equal content does no work, not even a relabel.
    if (content == content_) {
        return;
    }
    // old keeps the previous content for the comparisons below; content_ already holds the new
    // one.
    const DestinationCardContent old = std::exchange(content_, content);
    // The disc and the chip are restyled only when one of their inputs moved; their tint depends
    // on state alone.
    if (content_.state != old.state || content_.symbol != old.symbol ||
        content_.chipTitle != old.chipTitle) {
        disc_->setLook(content_.symbol, tint(content_.state));
        chip_->setLook(content_.symbol, content_.chipTitle, tint(content_.state));
    }
    setText(name_, content_.name);
    setText(kind_, content_.kindLabel);
    setText(lastBackup_, content_.lastBackup.value_or(QString()));
    lastBackupDot_->setVisible(content_.lastBackup.has_value());
    lastBackup_->setVisible(content_.lastBackup.has_value());

    using LowerPart = DestinationCardContent::LowerPart;
    if (content_.lowerPart == LowerPart::progress && old.lowerPart == LowerPart::progress) {
        // With the same kind on both sides, lower_ is the widget made for that kind, so the cast
        // holds and the widget is reused.
        static_cast<DestinationProgressBlock*>(lower_)->setContent(*content_.progress);
    } else if (content_.lowerPart == LowerPart::headline && old.lowerPart == LowerPart::headline) {
        setText(static_cast<QLabel*>(lower_), content_.headline);
    } else if (content_.lowerPart != old.lowerPart || content_.activity != old.activity) {
        // A run starting or ending: the one change that makes the lower part anew.
        if (lower_) {
            column_->removeWidget(lower_);
            lower_->hide();
            // Hiding first takes the old widget off screen at once; deleteLater defers freeing it
            // to the event loop.
            lower_->deleteLater();
        }
        if ((lower_ = makeLowerPart())) {
            column_->addWidget(lower_);
            // Shown now rather than by Qt's queued call; the Dashboard lays its page out once
            // all the cards have their content, before anything is painted.
            lower_->show();
        }
    }
    // The header texts are compared here but the progress itself is not, since the progress is
    // what the timer delays telling.
    const bool onlyProgressMoved =
        content_.lowerPart == LowerPart::progress && old.lowerPart == LowerPart::progress &&
        content_.name == old.name && content_.kindLabel == old.kindLabel &&
        content_.lastBackup == old.lastBackup && content_.chipTitle == old.chipTitle;
    if (onlyProgressMoved) {
        // The percentage is told at most once a second: a fast backup passes several a second,
        // each a renamed element on every screen reader's bus.
        if (!spokenProgress_.isActive()) {
            // A running timer is left alone. Restarting it on each report would hold the label
            // back for as long as reports come faster than one a second.
            spokenProgress_.start();
        }
        return;
    }
    // Any other change is told at once, and a pending progress label is dropped, since the label
    // set here is the current one.
    spokenProgress_.stop();
    markAsOneElement(this, content_.accessibleLabel);
}

// Builds the widget for content_.lowerPart. The progress case dereferences content_.progress,
// which must therefore be set whenever lowerPart is progress.
QWidget* DestinationCard::makeLowerPart() const {
    using LowerPart = DestinationCardContent::LowerPart;
    switch (content_.lowerPart) {
    case LowerPart::nothing:
        return nullptr;
    case LowerPart::progress:
        return new DestinationProgressBlock(*content_.progress);
    case LowerPart::activity:
        return new DestinationActivityRow(content_.activity);
    case LowerPart::headline: {
        auto* headline =
            new KitLabel(content_.headline, TextStyle::callout, {}, Foreground::secondary);
        headline->setWordWrap(true);
        return headline;
    }
    }
    // This is reached only for a lowerPart value outside the enumerators.
    return nullptr;
}

} // namespace stowlark
