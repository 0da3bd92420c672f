#pragma once

#include "app/screens/kit/TextStyle.hpp"

#include <QAbstractButton>

namespace stowlark {

/// LinkButton is a button drawn as a link: its title alone, in the accent colour.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, TextStyle style, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace stowlark
