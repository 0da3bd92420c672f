#pragma once

#include "app/screens/kit/StatusViewContent.hpp"

#include <QWidget>

#include <array>

class QLabel;
class QProgressBar;

namespace stowlark {

/// DestinationProgressBlock is the progress of a running backup on a destination card: the
/// bar, one line of percentage, throughput and time left, and the item being read.
class DestinationProgressBlock : public QWidget {
    Q_OBJECT
public:
    explicit DestinationProgressBlock(const ProgressBlockContent& content,
                                      QWidget* parent = nullptr);

    /// setContent shows another report of the same backup in the widgets already made.
    void setContent(const ProgressBlockContent& content);

    QProgressBar* bar() const { return bar_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintBar();

    QProgressBar* bar_;
    // The line's parts and the dots between them; a report with fewer parts hides the rest.
    std::array<QLabel*, 5> lineParts_;
    QWidget* currentItem_;
};

} // namespace stowlark
