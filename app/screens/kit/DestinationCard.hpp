#pragma once

#include "app/screens/kit/StatusViewContent.hpp"

#include <QTimer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace stowlark {

class StatusChip;
class SymbolDisc;

/// DestinationCard is one destination's summary card: name, kind, time of the last backup and
/// health chip, and below them the running backup's progress, the current activity or last
/// outcome, or the health headline. A screen reader reads it as one element.
class DestinationCard : public QWidget {
    Q_OBJECT
public:
    /// DestinationCard writes relative times as seen from now.
    DestinationCard(const DestinationCardInputs& inputs, Date now, QWidget* parent = nullptr);

    const DestinationCardContent& content() const { return content_; }

    /// setContent shows new content in the widgets already made, touching only what changed:
    /// a backup's progress reports many times a second, and every widget made or shown anew
    /// is news to a screen reader.
    void setContent(const DestinationCardContent& content);

    /// lowerPart is the widget below the header, or nothing.
    QWidget* lowerPart() const { return lower_; }

private:
    QWidget* makeLowerPart() const;

    DestinationCardContent content_;
    SymbolDisc* disc_;
    QLabel* name_;
    QLabel* kind_;
    QLabel* lastBackupDot_;
    QLabel* lastBackup_;
    StatusChip* chip_;
    QVBoxLayout* column_;
    QWidget* lower_ = nullptr;
    /// spokenProgress_ runs while the card's label waits to tell a newer percentage.
    QTimer spokenProgress_;
};

} // namespace stowlark
