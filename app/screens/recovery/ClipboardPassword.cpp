#include "app/screens/recovery/ClipboardPassword.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace stowlark {

void copyPasswordToClipboard(const QString& password, std::chrono::milliseconds clearAfter) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(password);
    // Clipboard managers that honour this hint keep the password out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    QTimer::singleShot(clearAfter, QCoreApplication::instance(), [password] {
        QClipboard* current = QGuiApplication::clipboard();
        // Whatever the user copied since is theirs to keep.
        if (current->text() == password) {
            current->clear();
        }
    });
}

} // namespace stowlark
