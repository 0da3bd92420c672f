#pragma once

#include <QWidget>

namespace stowlark {

/// TimelineLegend is the key of the proof timeline strip's colours and markers; screen readers
/// skip it, since the strip reads as one sentence.
class TimelineLegend : public QWidget {
    Q_OBJECT
public:
    explicit TimelineLegend(QWidget* parent = nullptr);
};

} // namespace stowlark
