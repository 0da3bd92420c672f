/*
 * Gives a backup report's duration in seconds, which includes the run's wait for its turn in the
 * queue.
 */
#include "orchestration/backup/BackupRunReport.hpp"

namespace stowlark {

double BackupRunReport::duration() const {
    return secondsBetween(startedAt, finishedAt);
}

} // namespace stowlark
