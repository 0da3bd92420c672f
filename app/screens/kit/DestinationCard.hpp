#pragma once

#include "app/screens/kit/StatusViewContent.hpp"

#include <QWidget>

namespace stowlark {

/// DestinationCard is one destination's summary card: name, kind, time of the last backup and
/// health chip, and below them the running backup's progress, the current activity or last
/// outcome, or the health headline. A screen reader reads it as one element.
class DestinationCard : public QWidget {
    Q_OBJECT
public:
    /// DestinationCard writes relative times as seen from now.
    DestinationCard(const DestinationCardInputs& inputs, Date now, QWidget* parent = nullptr);

    const DestinationCardContent& content() const { return content_; }

private:
    QWidget* lowerPart() const;

    DestinationCardContent content_;
};

} // namespace stowlark
