/*
 * Words the About window's lines. The engine line has four cases: restic's version not known yet,
 * restic could not be run (empty version), the bundled copy, or the copy installed on the
 * computer.
 */
#include "app/shell/about/AboutContent.hpp"

namespace stowlark {

AboutContent AboutContent::make(const QString& applicationVersion,
                                const std::optional<QString>& engineVersion, bool engineIsBundled) {
    QString engine;
    // An absent version is checked before an empty one, so "still asking" and "could not be run"
    // stay distinct.
    if (!engineVersion) {
        engine = QStringLiteral("Asking its backup engine, restic, for its version…");
    } else if (engineVersion->isEmpty()) {
        engine = QStringLiteral("Its backup engine, restic, could not be run.");
    } else if (engineIsBundled) {
        engine = QStringLiteral("Backs up with restic %1, its own copy.").arg(*engineVersion);
    } else {
        engine = QStringLiteral("Backs up with restic %1, the copy installed on this computer.")
                     .arg(*engineVersion);
    }
    return AboutContent{.title = QStringLiteral("Stowlark"),
                        .versionLine = QStringLiteral("Version %1").arg(applicationVersion),
                        .engineLine = engine};
}

} // namespace stowlark
