#pragma once

#include "app/model/AppModel.hpp"
#include "core/model/Repository.hpp"

#include <QString>

namespace stowlark {

/// LockRemovalTexts are the words of removing a lock a run left behind: the card's button, the
/// confirmation that names the lock's computer and age, and what came of it.
struct LockRemovalTexts {
    LockRemovalTexts() = delete;

    /// buttonTitle is the card's button, as the fix of an old lock names it.
    static QString buttonTitle() { return QStringLiteral("Remove the lock…"); }
    /// alertTitle heads the confirmation, whose button says "Remove".
    static QString alertTitle() { return QStringLiteral("Remove the lock?"); }
    /// resultTitle heads the notice of how a removal went.
    static QString resultTitle(const Repository& repository) {
        return QStringLiteral("The lock on “") + QString::fromStdString(repository.name) +
               QStringLiteral("”");
    }

    /// question names the lock's computer and how long ago its holder last renewed it.
    static QString question(const StaleLockRemoval::Lock& lock, Date now);
    /// explanation says why restic counts the lock stale and what removing it does.
    static QString explanation(const StaleLockRemoval::Lock& lock, const Repository& repository,
                               Date now);
    /// result says what the removal did, or why nothing was removed.
    static QString result(const Repository& repository, const AppModel::LockRemovalResult& result,
                          Date now);
};

} // namespace stowlark
