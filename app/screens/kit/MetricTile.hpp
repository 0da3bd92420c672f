#pragma once

#include <QWidget>
#include <optional>

namespace stowlark {

/// MetricTile is one figure with an upper-case caption above it and, optionally, a symbol
/// before the caption; a figure too long for the tile shrinks to 0.7 of its size, then is
/// cut off, never wrapped.
class MetricTile : public QWidget {
    Q_OBJECT
public:
    MetricTile(const QString& value, const QString& caption,
               std::optional<QString> symbol = std::nullopt, QWidget* parent = nullptr);

    /// setValue shows another figure under the same caption, in place.
    void setValue(const QString& value);

    /// valueScale is how much the figure is shrunk at the tile's present width.
    double valueScale() const;
    /// valueIsCut is whether the figure is cut off at the tile's present width.
    bool valueIsCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont captionFont() const;
    QFont valueFont() const;
    int captionLeft() const;

    QString value_;
    QString caption_;
    std::optional<QString> symbol_;
};

} // namespace stowlark
