#pragma once

#include "app/screens/kit/StatusViewContent.hpp"

#include <QWidget>

namespace stowlark {

/// HealthBadge is a health state as its symbol in its tint and, when asked, its name in the
/// surrounding font; a screen reader reads "Status: " and the name either way.
class HealthBadge : public QWidget {
    Q_OBJECT
public:
    HealthBadge(HealthState state, bool showsLabel, QWidget* parent = nullptr);

    const HealthBadgeContent& content() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolPixels() const;

    HealthState state_;
    HealthBadgeContent content_;
};

} // namespace stowlark
