#pragma once

#include "app/shell/about/AboutContent.hpp"

#include <QWidget>

class QLabel;
class QPushButton;

namespace stowlark {

/// AboutWindow shows the application's version and the restic it backs up with, and leads
/// to the acknowledgements. Closing it only hides it.
class AboutWindow final : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);

    /// show words the window anew: the engine can change between two openings.
    void setContent(const AboutContent& content);

    QPushButton* acknowledgementsButton() const { return acknowledgements_; }

signals:
    /// acknowledgementsRequested asks the application for its acknowledgements window.
    void acknowledgementsRequested();

private:
    QLabel* title_;
    QLabel* version_;
    QLabel* engine_;
    QPushButton* acknowledgements_;
};

} // namespace stowlark
