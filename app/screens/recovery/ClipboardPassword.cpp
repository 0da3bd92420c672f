#include "app/screens/recovery/ClipboardPassword.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace stowlark {

void copyPasswordToClipboard(const QString& password, std::chrono::milliseconds clearAfter) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(password);
    QTimer::singleShot(clearAfter, QCoreApplication::instance(), [password] {
        QClipboard* current = QGuiApplication::clipboard();
        // Whatever the user copied since is theirs to keep.
        if (current->text() == password) {
            current->clear();
        }
    });
}

} // namespace stowlark
