#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "core/system/Date.hpp"
#include "engine/output/CheckResult.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace stowlark {

class BackupQueue;
class ClockProviding;
class HistoryStore;
class LeftoverLockRemoval;
class NetworkStateProviding;
class RepositoryResolver;
class ResticDriver;

/// VerificationService proves that a destination's repository is intact: it says when a
/// structure or data check is due and runs one through the run queue, recording the outcome.
/// It keeps no state of its own, so its functions may run on several threads at once; two
/// checks of one destination are kept apart by the run queue.
class VerificationService {
public:
    /// Policy is how often a destination is checked and how much a data check reads.
    struct Policy {
        std::int64_t structureIntervalDays = 0;
        std::int64_t dataIntervalDays = 0;
        double dataPercentage = 0;
        bool deferDataCheckOnExpensiveNetworks = true;
        /// downloadLimitKiBps limits a data check's downloads, for that check only.
        std::optional<std::int64_t> downloadLimitKiBps{};
        /// readAllData makes a data check read all of the stored data, whatever the
        /// percentage. A data check does so anyway while damage found at the destination
        /// stands, since only a full read can show that it is gone.
        bool readAllData = false;

        bool operator==(const Policy&) const = default;

        /// readDataSubset is restic's read-data subset for dataPercentage, clamped to
        /// 0.1 … 100: "5%", "7.5%", "100%".
        std::string readDataSubset() const;
    };

    /// Decision is whether a check of one kind should run now.
    class Decision {
    public:
        struct NotDue {
            Date nextDue;
            bool operator==(const NotDue&) const = default;
        };
        struct Run {
            bool operator==(const Run&) const = default;
        };
        struct DeferredOnExpensiveNetwork {
            bool operator==(const DeferredOnExpensiveNetwork&) const = default;
        };
        /// DestinationUnreachable is never decided here; the caller asks only for
        /// destinations it can reach.
        struct DestinationUnreachable {
            bool operator==(const DestinationUnreachable&) const = default;
        };
        using Value = std::variant<NotDue, Run, DeferredOnExpensiveNetwork, DestinationUnreachable>;

        static Decision notDue(Date nextDue) { return Decision(NotDue{nextDue}); }
        static Decision run() { return Decision(Run{}); }
        static Decision deferredOnExpensiveNetwork() {
            return Decision(DeferredOnExpensiveNetwork{});
        }
        static Decision destinationUnreachable() { return Decision(DestinationUnreachable{}); }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

        bool operator==(const Decision&) const = default;

    private:
        explicit Decision(Value value) : value_(value) {}
        Value value_;
    };

    VerificationService(std::shared_ptr<ResticDriver> driver,
                        std::shared_ptr<const RepositoryResolver> resolver,
                        std::shared_ptr<HistoryStore> history, std::shared_ptr<BackupQueue> queue,
                        std::shared_ptr<const ClockProviding> clock,
                        std::shared_ptr<const NetworkStateProviding> network,
                        std::shared_ptr<const LeftoverLockRemoval> lockRemoval = nullptr);

    /// decide says whether a check of the kind (structureCheck or dataCheck; any other kind
    /// counts as structureCheck) is due for the destination now. A check that could not run
    /// holds the next one off for a while, unless something that could mend it changed after
    /// it (mendedAt: a password entered, the disk connected). Never throws.
    Decision decide(RunKind kind, const Repository& repository, const Policy& policy,
                    std::optional<Date> mendedAt = std::nullopt) const;

    /// readsAllData is whether a data check of the destination now reads all of its data:
    /// asked by the policy, or while damage found there stands.
    bool readsAllData(const Repository& repository, const Policy& policy) const;

    /// runStructureCheck checks the repository's structure and records the outcome. A check
    /// that read the repository ends in a check record; one that could not (see couldNotRead)
    /// in a run of its kind (see notRunRecord), so that it is never taken for a check that
    /// found damage. Either failure writes an error log line that names the
    /// destination in the error's own sentence. A lock that a stopped run of this computer
    /// left behind is removed first, given a lock remover. Never throws.
    VerificationRecord runStructureCheck(const Repository& repository,
                                         std::stop_token stopToken = {});
    /// runDataCheck also reads the policy's share of the stored data (all of it, see
    /// readsAllData), within the policy's download limit. Never throws.
    VerificationRecord runDataCheck(const Repository& repository, const Policy& policy,
                                    std::stop_token stopToken = {});

    /// Outcome is a check's record and, when an error stopped the check before restic could
    /// judge the repository (a wrong password, an unreadable key, a lock), that error.
    struct Outcome {
        VerificationRecord record;
        std::optional<StowlarkError> error;
    };

    /// check runs a structure check, or a data check (kind dataCheck) with the policy; as
    /// runStructureCheck and runDataCheck, and tells the error that stopped it. Never throws.
    Outcome check(RunKind kind, const Repository& repository, const Policy& policy,
                  std::stop_token stopToken = {});

private:
    Outcome runCheck(RunKind kind, const Repository& repository,
                     const std::optional<std::string>& readDataSubset, bool readAllData,
                     const Policy& policy, std::stop_token stopToken);
    CheckResult checkClearingLeftoverLock(const Repository& repository,
                                          const ResticRepositoryReference& reference,
                                          const std::optional<std::string>& readDataSubset,
                                          bool readAllData,
                                          std::optional<std::int64_t> downloadLimit,
                                          std::stop_token stopToken);
    Outcome recordFailure(RunKind kind, const Repository& repository,
                          const std::optional<std::string>& readDataSubset, Date startedAt,
                          const std::exception_ptr& failure);

    const std::shared_ptr<ResticDriver> driver_;
    const std::shared_ptr<const RepositoryResolver> resolver_;
    const std::shared_ptr<HistoryStore> history_;
    const std::shared_ptr<BackupQueue> queue_;
    const std::shared_ptr<const ClockProviding> clock_;
    const std::shared_ptr<const NetworkStateProviding> network_;
    const std::shared_ptr<const LeftoverLockRemoval> lockRemoval_;
};

} // namespace stowlark
