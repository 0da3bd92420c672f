/*
 * Builds the About window's layout once: three centred labels and an Acknowledgements button.
 * setContent fills the labels from an AboutContent each time it is called and resizes the window
 * to fit. The button only passes its click on as acknowledgementsRequested, leaving the
 * application to open that window.
 */
#include "app/shell/about/AboutWindow.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/shell/windows/WindowPlacement.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About Stowlark"));
    markAsWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(8);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("aboutTitle"));
    QFont titleFont = title_->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    version_ = new QLabel;
    version_->setObjectName(QStringLiteral("aboutVersion"));
    // The version and engine lines can be selected with the mouse so their text can be copied.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    engine_ = new QLabel;
    engine_->setObjectName(QStringLiteral("aboutEngine"));
    engine_->setWordWrap(true);
    engine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    acknowledgements_ = new QPushButton(QStringLiteral("Acknowledgements"));
    acknowledgements_->setObjectName(QStringLiteral("aboutAcknowledgements"));
    connect(acknowledgements_, &QPushButton::clicked, this,
            &AboutWindow::acknowledgementsRequested);
    for (QLabel* label : {title_, version_, engine_}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(12);
    layout->addWidget(acknowledgements_, 0, Qt::AlignHCenter);
    setMinimumWidth(340);
    // Escape and Ctrl+W close the window.
    closesOnEscapeAndCtrlW(*this);
}

void AboutWindow::setContent(const AboutContent& content) {
    title_->setText(content.title);
    // The heading's accessible text is set again with each new title so it matches what is shown.
    markAsHeading(title_, content.title);
    version_->setText(content.versionLine);
    engine_->setText(content.engineLine);
    // The engine line may wrap to a different length, so the window is resized to its new content.
    adjustSize();
}

} // namespace stowlark
