#pragma once

#include "app/screens/kit/StatusViewContent.hpp"

#include <QWidget>

class QProgressBar;

namespace stowlark {

/// DestinationProgressBlock is the progress of a running backup on a destination card: the
/// bar, one line of percentage, throughput and time left, and the item being read.
class DestinationProgressBlock : public QWidget {
    Q_OBJECT
public:
    explicit DestinationProgressBlock(const ProgressBlockContent& content,
                                      QWidget* parent = nullptr);

    QProgressBar* bar() const { return bar_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintBar();

    QProgressBar* bar_;
};

} // namespace stowlark
