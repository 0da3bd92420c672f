#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/system/Date.hpp"

#include <optional>
#include <string>
#include <variant>

namespace stowlark {

/// RepositoryActivity is what is running on a destination now.
class RepositoryActivity {
public:
    struct Checking {
        bool deep = false; // true for a check that reads data back
        bool all = false;  // true for one that reads all of it
        bool operator==(const Checking&) const = default;
    };
    struct BackingUp {
        bool stopping = false; // true once Stop was asked for, until the run ends
        bool operator==(const BackingUp&) const = default;
    };
    struct TestingRestore {
        bool operator==(const TestingRestore&) const = default;
    };

    static RepositoryActivity checking(bool deep, bool all = false) {
        return RepositoryActivity(Checking{deep, deep && all});
    }
    static RepositoryActivity backingUp() { return RepositoryActivity(BackingUp{}); }
    static RepositoryActivity stoppingBackup() { return RepositoryActivity(BackingUp{true}); }
    static RepositoryActivity testingRestore() { return RepositoryActivity(TestingRestore{}); }

    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

    /// isStoppingBackup is whether this is a backup that Stop was asked for and has not ended.
    bool isStoppingBackup() const {
        const auto* backup = get_if<BackingUp>();
        return backup != nullptr && backup->stopping;
    }

    /// label is the text a destination row shows while the activity runs.
    std::string label() const;

    bool operator==(const RepositoryActivity&) const = default;

private:
    using Value = std::variant<Checking, BackingUp, TestingRestore>;
    explicit RepositoryActivity(Value value) : value_(value) {}

    Value value_;
};

/// notComparedClause tells how many of a drill's files were not compared and why: "3 more could
/// not be compared because the original no longer exists on this computer", without a full
/// stop; empty when it left none uncompared. A record that did not tell changed originals from
/// gone ones names both reasons.
std::string notComparedClause(const DrillRecord& drill);

/// nothingComparedReason tells why a drill compared none of its files: "none of the files it
/// chose still exist on this computer", or which of them had changed since the backup.
std::string nothingComparedReason(const DrillRecord& drill);

/// ActivityOutcome is how a destination's last check or restore drill ended, as one
/// sentence for people and its verdict.
struct ActivityOutcome {
    std::string sentence;
    RunVerdict verdict = RunVerdict::failed;
    Date at;

    /// passed is whether the verdict is a pass.
    bool passed() const { return verdict == RunVerdict::passed; }

    /// forCheck tells how a repository check that read the repository ended; at is now.
    static ActivityOutcome forCheck(const VerificationRecord& check, Date now);
    /// forDrill tells how a restore drill ended; at is now.
    static ActivityOutcome forDrill(const DrillRecord& drill, Date now);

    bool operator==(const ActivityOutcome&) const = default;
};

} // namespace stowlark
