#include "app/entry/ApplicationNames.hpp"

#include "app/model/ApplicationID.hpp"
#include "core/system/ProgramTree.hpp"

#include <QGuiApplication>
#include <QIcon>

namespace stowlark {

void nameApplication() {
    QGuiApplication::setOrganizationName(QStringLiteral("Stowlark"));
    // Qt gives the windows this name as their class, which the launcher entry's StartupWMClass
    // names.
    QGuiApplication::setApplicationName(QString::fromLatin1(windowClass));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Stowlark"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(applicationID));
    // The installed icon, found in the program's own tree even where the desktop does not look
    // (a prefix outside its data folders, a moved tree); nothing where the program runs from
    // its build folder.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths()
                               << QString::fromStdString(ProgramTree::current().icons().string()));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(applicationID)));
}

} // namespace stowlark
