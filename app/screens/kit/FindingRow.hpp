#pragma once

#include "app/screens/kit/StatusViewContent.hpp"

#include <QWidget>

namespace stowlark {

/// FindingRow is one health finding: the severity's symbol, the message and, when there is
/// one, the suggestion below it.
class FindingRow : public QWidget {
    Q_OBJECT
public:
    explicit FindingRow(const HealthFinding& finding, QWidget* parent = nullptr);

    const FindingRowContent& content() const { return content_; }

private:
    FindingRowContent content_;
};

} // namespace stowlark
