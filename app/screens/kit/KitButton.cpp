#include "app/screens/kit/KitButton.hpp"

#include <QPushButton>
#include <QShortcut>

namespace stowlark {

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

} // namespace stowlark
