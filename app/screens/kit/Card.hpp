#pragma once

#include <QWidget>

class QVBoxLayout;

namespace stowlark {

/// Card is the rounded, bordered container that groups content on every screen: the content
/// padded on all edges and held at the leading edge, the card as wide as it is offered.
class Card : public QWidget {
    Q_OBJECT
public:
    /// Card holds the content (which it takes ownership of) inside the padding, with corners
    /// of the radius, both in logical pixels.
    Card(double padding, double radius, QWidget* content, QWidget* parent = nullptr);

    double padding() const { return padding_; }
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double padding_;
    double radius_;
};

} // namespace stowlark
