/*
 * Asks the kernel whether an identifier names a live process by sending signal 0, which delivers
 * nothing but still reports existence and permission.
 */
#include "core/system/ProcessLiveness.hpp"

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/types.h>

namespace stowlark {

bool isProcessAlive(std::int64_t processID) {
    if (processID <= 0 || processID > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    if (::kill(static_cast<pid_t>(processID), 0) == 0) {
        return true;
    }
    return errno == EPERM;
}

} // namespace stowlark
