#pragma once

#include <QString>

namespace stowlark {

struct Repository;

/// ExistingBackupTexts are the sentences of the steps that take in a backup that already
/// exists, or mend a destination's saved password, with the password from a recovery sheet.
namespace ExistingBackupTexts {

/// connectTitle and connectSubtitle head the add-destination sheet once its folder turned
/// out to hold a backup.
QString connectTitle();
QString connectSubtitle();
/// connectIntroduction stands above the password field when connecting.
QString connectIntroduction();
/// connectAction is the primary button that tries the password and connects.
QString connectAction();
/// connected is what a screen reader hears once the backup is connected as `name`.
QString connected(const QString& name);

/// restoreTitle and restoreSubtitle head first run's way in from a backup made on another
/// computer.
QString restoreTitle();
QString restoreSubtitle();
/// backUpHereQuestion asks once whether this computer backs up into the connected backup;
/// backUpHereExplanation says why that is safe.
QString backUpHereQuestion();
QString backUpHereExplanation();

/// repairTitle heads the sheet that replaces a destination's saved password.
QString repairTitle();
/// repairIntroduction names the destination whose saved password does not open it, or, with
/// nothingSaved, for which no password is saved at all.
QString repairIntroduction(const Repository& repository, bool nothingSaved = false);
/// repairAction is the primary button that tries the password and saves it.
QString repairAction();
/// repaired is what a screen reader hears once the new password is saved.
QString repaired(const QString& name);
/// enterPassword is the card's action for a destination its saved password does not open.
QString enterPassword();

} // namespace ExistingBackupTexts

} // namespace stowlark
