/*
 * Builds the removal confirmation and failure-title wording from a repository's name and location.
 */
#include "app/screens/destinations/RemovalTexts.hpp"

namespace stowlark {

// With a name like Home, the text reads "…backing up to “Home” and stop checking it.", followed by
// the repository's restic location.
QString RemovalTexts::message(const Repository& repository) {
    return QStringLiteral("Stowlark will stop backing up to “") +
           QString::fromStdString(repository.name) +
           QStringLiteral("” and stop checking it.\n\nThe backup itself is left exactly where it "
                          "is, at ") +
           QString::fromStdString(repository.resticLocation()) +
           QStringLiteral(" — nothing is deleted. Add destination and choose this folder to "
                          "connect it again.");
}

QString RemovalTexts::failureTitle(const Repository& repository) {
    return QStringLiteral("“") + QString::fromStdString(repository.name) +
           QStringLiteral("” could not be removed");
}

} // namespace stowlark
