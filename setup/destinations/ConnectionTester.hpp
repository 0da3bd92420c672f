#pragma once

#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/system/RemovableDisks.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace stowlark {

class ResticDriver;
class RepositoryResolver;

/// ConnectionTestResult says whether a destination can be used and what it holds.
struct ConnectionTestResult {
    /// Outcome: an existing repository, a failure, or a reachable place without a repository.
    class Outcome {
    public:
        struct ExistingRepository {
            std::string id;
            std::int64_t formatVersion;
            bool operator==(const ExistingRepository&) const = default;
        };
        struct Failed {
            StowlarkError error;
            bool operator==(const Failed&) const = default;
        };
        struct ReachableButEmpty {
            bool operator==(const ReachableButEmpty&) const = default;
        };
        using Value = std::variant<ExistingRepository, Failed, ReachableButEmpty>;

        static Outcome existingRepository(std::string id, std::int64_t formatVersion) {
            return Outcome(ExistingRepository{std::move(id), formatVersion});
        }
        static Outcome failed(StowlarkError error) { return Outcome(Failed{std::move(error)}); }
        static Outcome reachableButEmpty() { return Outcome(ReachableButEmpty{}); }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
        bool operator==(const Outcome&) const = default;

    private:
        explicit Outcome(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    Outcome outcome;
    /// duration is the seconds from the start of the test to the result.
    double duration = 0;

    bool operator==(const ConnectionTestResult&) const = default;

    /// isUsable is true unless the test failed.
    bool isUsable() const { return !outcome.is<Outcome::Failed>(); }
    /// error is the failure's error, nothing otherwise.
    std::optional<StowlarkError> error() const;
};

/// ConnectionTester finds out whether one destination can be used and already holds a
/// repository. A test never throws and writes no record; tests may run at the same time.
class ConnectionTester {
public:
    /// ConnectionTester asks disks whether an external disk is mounted; the resolver is to
    /// look for the disk where the same disks say.
    ConnectionTester(std::shared_ptr<ResticDriver> driver,
                     std::shared_ptr<const RepositoryResolver> resolver, double timeout,
                     RemovableDisks disks = RemovableDisks::system());

    /// test checks a local destination on disk, then asks restic for its configuration.
    ConnectionTestResult test(const Repository& repository, std::stop_token stopToken = {}) const;

private:
    std::optional<StowlarkError> localPreCheck(const RepositoryBackend& backend) const;
    ConnectionTestResult::Outcome askRestic(const Repository& repository,
                                            std::stop_token stopToken) const;

    const std::shared_ptr<ResticDriver> driver_;
    const std::shared_ptr<const RepositoryResolver> resolver_;
    const double timeout_;
    const RemovableDisks disks_;
};

} // namespace stowlark
