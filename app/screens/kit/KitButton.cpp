#include "app/screens/kit/KitButton.hpp"

#include <QEvent>
#include <QPushButton>
#include <QShortcut>

namespace stowlark {

namespace {

/// claimDefault makes the button the default its dialog returns to. setDefault tells the
/// dialog only when the button's own flag changes, and a flag already set (by an earlier claim,
/// or while the dialog was not its window yet) would leave the dialog's choice on another.
void claimDefault(QPushButton* button) {
    button->setDefault(false);
    button->setDefault(true);
}

/// DefaultKeeper holds its button's default role while the button is shown.
class DefaultKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = static_cast<QPushButton*>(watched);
        if (event->type() == QEvent::Show) {
            claimDefault(button);
        } else if (event->type() == QEvent::Hide) {
            // A hidden default is skipped by the dialog's Return, and read as the default by
            // a screen reader.
            button->setDefault(false);
        }
        return false;
    }
};

} // namespace

QPushButton* makeButton(const char* objectName, const QString& title) {
    auto* button = new QPushButton(title);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    return button;
}

void makeDefaultInWindow(QPushButton* button) {
    button->setDefault(true);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Owned by the button, the shortcut acts in whatever window shows the button.
        auto* shortcut = new QShortcut(key, button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }
}

void makeDefaultInDialog(QPushButton* button) {
    // An auto-default button becomes the default while it has the focus and hands the role
    // back to the dialog's remembered default as the focus leaves, which may be a button no
    // longer shown, depending on the order in which the window manager activated the window
    // and the focus moved. The role is the shown button's alone instead.
    button->setAutoDefault(false);
    button->installEventFilter(new DefaultKeeper(button));
    if (button->isVisible()) {
        claimDefault(button);
    }
}

} // namespace stowlark
