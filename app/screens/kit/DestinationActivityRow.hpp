#pragma once

#include "app/screens/kit/StatusViewContent.hpp"

#include <QWidget>

namespace stowlark {

/// DestinationActivityRow is what runs on a destination now, or how its last check or drill
/// ended; with neither it is hidden and takes no space.
class DestinationActivityRow : public QWidget {
    Q_OBJECT
public:
    /// DestinationActivityRow shows content made by activityRowContent, as every screen's row.
    explicit DestinationActivityRow(const ActivityRowContent& content, QWidget* parent = nullptr);

    const ActivityRowContent& content() const { return content_; }
    /// setContent shows other content in the same row, which keeps the focus it holds.
    void setContent(const ActivityRowContent& content);

private:
    ActivityRowContent content_;
};

} // namespace stowlark
