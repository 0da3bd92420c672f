/*
 * Returns the fixed English sentences for connecting an existing backup, restoring from one, and
 * mending a destination's saved password. Only connected, repaired and repairIntroduction splice
 * in a destination's name, and they set it between curly quotes. Nothing here keeps state, so each
 * call builds a fresh QString that the screens use as their titles, buttons, introductions and
 * spoken announcements.
 */
#include "app/screens/recovery/ExistingBackupTexts.hpp"

#include "core/model/Repository.hpp"

namespace stowlark {

QString ExistingBackupTexts::connectTitle() {
    return QStringLiteral("Connect an existing backup");
}

QString ExistingBackupTexts::connectSubtitle() {
    // Before the password opens it nothing in a repository tells who made it or when.
    return QStringLiteral("This folder holds a restic backup. Stowlark can connect it instead of "
                          "making a new one; everything you already back up will start going "
                          "here too.");
}

QString ExistingBackupTexts::connectIntroduction() {
    return QStringLiteral("Type the password from this backup’s recovery sheet. Stowlark tries "
                          "it on the backup before it saves anything.");
}

QString ExistingBackupTexts::connectAction() {
    return QStringLiteral("Connect");
}

// For a backup named Office this reads: Connected the backup as “Office”.
QString ExistingBackupTexts::connected(const QString& name) {
    return QStringLiteral("Connected the backup as “") + name + QStringLiteral("”.");
}

QString ExistingBackupTexts::restoreTitle() {
    return QStringLiteral("Restore from an existing backup");
}

QString ExistingBackupTexts::restoreSubtitle() {
    return QStringLiteral("Choose the folder or disk that holds the backup, and type the password "
                          "from its recovery sheet. Its versions then appear in Restore.");
}

QString ExistingBackupTexts::backUpHereQuestion() {
    return QStringLiteral("Back up this computer’s home folder into this backup too");
}

QString ExistingBackupTexts::backUpHereExplanation() {
    return QStringLiteral("Restore keeps each computer’s versions apart by the computer’s name, "
                          "so the versions already there stay as they are.");
}

QString ExistingBackupTexts::repairTitle() {
    return QStringLiteral("Enter the password");
}

QString ExistingBackupTexts::repairIntroduction(const Repository& repository, bool nothingSaved) {
    // The repository's name is read as UTF-8, so names beyond ASCII show as typed.
    const auto name = QString::fromStdString(repository.name);
    // Only the first sentence depends on nothingSaved. For a destination named Office: with
    // nothingSaved it reads "No password is saved for “Office”." Without it, it reads "The saved
    // password does not open “Office”."
    const auto opening =
        nothingSaved
            ? QStringLiteral("No password is saved for “") + name + QStringLiteral("”.")
            : QStringLiteral("The saved password does not open “") + name + QStringLiteral("”.");
    // Both cases end with the same instruction, which promises that the password is saved only
    // after it opens the backup.
    return opening + QStringLiteral(" Type the password from its recovery sheet; Stowlark tries "
                                    "it on the backup and saves it only if it opens it.");
}

QString ExistingBackupTexts::repairAction() {
    return QStringLiteral("Save password");
}

QString ExistingBackupTexts::repaired(const QString& name) {
    // For Office this reads: The new password opens “Office” and is saved. The next backup uses
    // it.
    return QStringLiteral("The new password opens “") + name +
           QStringLiteral("” and is saved. The next backup uses it.");
}

QString ExistingBackupTexts::enterPassword() {
    return QStringLiteral("Enter the password…");
}

} // namespace stowlark
