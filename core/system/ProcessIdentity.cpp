#include "core/system/ProcessIdentity.hpp"

#include "core/system/Hostname.hpp"
#include "core/system/ProcessLiveness.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace stowlark {

namespace {

std::string currentBootID() {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    return id;
}

/// StatRecord is what /proc/<pid>/stat tells of a process: its state letter and its start.
struct StatRecord {
    char state = 0;
    std::int64_t startTime = 0;
};

/// Record is a process's record: absent when no process has the identifier, unreadable when
/// one may have it but its record cannot be read (a /proc that hides other processes).
struct Record {
    bool readable = false;
    std::optional<StatRecord> stat;
};

Record recordOf(std::int64_t processID) {
    if (processID <= 0 || processID > std::numeric_limits<pid_t>::max()) {
        return {true, std::nullopt};
    }
    std::ifstream file("/proc/" + std::to_string(processID) + "/stat");
    if (!file) {
        return {!isProcessAlive(processID), std::nullopt};
    }
    const std::string stat{std::istreambuf_iterator<char>(file), {}};
    // The program's name, in parentheses, may hold spaces and parentheses itself: the fields
    // are counted from the last closing one, which the state (the third field) follows.
    const auto nameEnd = stat.rfind(')');
    std::istringstream fields(stat.substr(nameEnd == std::string::npos ? 0 : nameEnd + 1));
    StatRecord record;
    std::string field;
    for (int number = 3; number <= 22; ++number) {
        if (nameEnd == std::string::npos || !(fields >> field)) {
            return {false, std::nullopt};
        }
        if (number == 3) {
            record.state = field.front();
        }
    }
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), record.startTime);
    if (error != std::errc() || end != field.data() + field.size()) {
        return {false, std::nullopt};
    }
    return {true, record};
}

} // namespace

std::optional<std::int64_t> processStartTime(std::int64_t processID) {
    const auto record = recordOf(processID);
    if (!record.stat) {
        return std::nullopt;
    }
    return record.stat->startTime;
}

ProcessIdentity ProcessIdentity::current() {
    const auto self = static_cast<std::int64_t>(::getpid());
    return {Hostname::current(), currentBootID(), self, processStartTime(self).value_or(0)};
}

ProcessIdentity::Liveness ProcessIdentity::liveness() const {
    const auto here = current();
    if (hostname != here.hostname) {
        return Liveness::elsewhere;
    }
    if (!bootID.empty() && !here.bootID.empty() && bootID != here.bootID) {
        return Liveness::ended;
    }
    const auto record = recordOf(processID);
    if (!record.readable) {
        return Liveness::running;
    }
    // A process that has ended keeps its record until its parent reaps it, marked a zombie.
    if (!record.stat || record.stat->state == 'Z' || record.stat->state == 'X' ||
        (startTime != 0 && record.stat->startTime != startTime)) {
        return Liveness::ended;
    }
    return Liveness::running;
}

} // namespace stowlark
