/*
 * Words folder paths for rows: displayName gives the home folder's label or the last component,
 * and abbreviated writes a leading home folder as "~". Trailing slashes are dropped before
 * comparing.
 */
#include "app/screens/sources/FolderNames.hpp"

namespace stowlark {

namespace {

QString withoutTrailingSlash(QString path) {
    // size > 1 keeps "/" itself intact.
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

} // namespace

QString FolderNames::displayName(const QString& path, const QString& home) {
    const QString trimmed = withoutTrailingSlash(path);
    if (!home.isEmpty() && trimmed == withoutTrailingSlash(home)) {
        return QStringLiteral("Home folder");
    }
    const QString last = trimmed.section(u'/', -1);
    // For "/", the last section is empty, so "/" is returned whole.
    return last.isEmpty() ? path : last;
}

QString FolderNames::abbreviated(const QString& path, const QString& home) {
    const QString base = withoutTrailingSlash(home);
    if (base.isEmpty() || base == QStringLiteral("/")) {
        return path;
    }
    if (path == base) {
        return QStringLiteral("~");
    }
    // Matching base plus "/" keeps "/home/u2" from matching home "/home/u".
    if (path.startsWith(base + u'/')) {
        return u'~' + path.mid(base.size());
    }
    return path;
}

} // namespace stowlark
