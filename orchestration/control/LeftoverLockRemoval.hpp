#pragma once

#include "orchestration/control/StaleLockDetector.hpp"

#include <memory>
#include <stop_token>
#include <string>

namespace stowlark {

class HistoryStore;
class ResticDriver;
class StowlarkError;
struct Repository;
struct ResticRepositoryReference;

/// LeftoverLockRemoval clears the way for a run that needs a repository to itself (a check, a
/// restore drill) when restic refused it because of a lock that a run of this computer left
/// behind and whose process is gone, as after a crash or a power cut. Only such a lock is
/// removed, and only through restic's own unlock, which removes stale locks alone; a lock of
/// another computer, or one whose process still runs, stays for the user to judge.
class LeftoverLockRemoval {
public:
    LeftoverLockRemoval(std::shared_ptr<ResticDriver> driver, std::shared_ptr<HistoryStore> history,
                        StaleLockDetector detector);

    /// removeIfAbandoned removes the repository's stale locks when the error is a lock that
    /// this computer abandoned, writes one log line under the category, and says whether the
    /// refused run may be tried once more. Never throws: a failed unlock leaves the error as
    /// it was.
    bool removeIfAbandoned(const StowlarkError& error, const Repository& repository,
                           const ResticRepositoryReference& reference, std::string_view category,
                           std::stop_token stopToken) const noexcept;

private:
    std::shared_ptr<ResticDriver> driver_;
    std::shared_ptr<HistoryStore> history_;
    StaleLockDetector detector_;
};

} // namespace stowlark
