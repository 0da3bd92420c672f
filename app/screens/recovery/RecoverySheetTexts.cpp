#include "app/screens/recovery/RecoverySheetTexts.hpp"

#include "app/screens/kit/FileDialogs.hpp"
#include "setup/destinations/TypedDestinationPath.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <QString>
#include <QStringList>

namespace stowlark::RecoverySheetTexts {

std::string spokenPassword(std::string_view password) {
    // Characters, not bytes: a non-ASCII character stays one word.
    const auto characters = QString::fromUtf8(password.data(), qsizetype(password.size()));
    QStringList words;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const qsizetype length =
            characters.at(i).isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
        const auto character = characters.mid(i, length);
        words.append(character == QStringLiteral("-") ? QStringLiteral("dash") : character);
        i += length - 1;
    }
    return words.join(QLatin1Char(' ')).toStdString();
}

std::string withVoidSheets(const std::string& failure, const std::vector<std::string>& files) {
    if (files.empty()) {
        return failure;
    }
    std::string named;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            named += i + 1 == files.size() ? " and " : ", ";
        }
        named += "\u201c" + files[i] + "\u201d";
    }
    // A sheet whose password opens nothing must not be kept as if it did.
    return failure + (files.size() == 1 ? " The recovery sheet saved as " + named +
                                              " is void: no destination was created with its "
                                              "password. Delete it."
                                        : " The recovery sheets saved as " + named +
                                              " are void: no destination was created with their "
                                              "password. Delete them.");
}

std::string proposedFileName(std::string_view repositoryName) {
    // The name is the user's: a "/" in it must not move the proposed file to another folder.
    const auto name = QString::fromUtf8(repositoryName.data(), qsizetype(repositoryName.size()));
    return plainFileName(QStringLiteral("Stowlark recovery sheet — ") + name +
                         QStringLiteral(".pdf"))
        .toStdString();
}

std::string typedLabel() {
    return "Type: " + std::string(RepositoryCreationCoordinator::confirmationPhrase);
}

bool confirmationMatches(std::string_view typed) {
    const auto trimmed = TypedDestinationPath::trimmed(typed);
    if (trimmed.empty()) {
        return false;
    }
    // Line breaks are part of what was typed here, though the coordinator would drop them.
    if (trimmed.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    return ConfirmationPhrase::matches(trimmed);
}

} // namespace stowlark::RecoverySheetTexts
