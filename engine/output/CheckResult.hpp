#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/output/ResticMessage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace stowlark {

/// CheckResult is what a repository check yields: errors, damaged packs and restic's advice.
struct CheckResult {
    /// Depth is how deep the check read.
    class Depth {
    public:
        struct StructureOnly {
            bool operator==(const StructureOnly&) const = default;
        };
        /// ReadDataSubset holds the subset of pack data read, in restic's subset syntax.
        struct ReadDataSubset {
            std::string subset;
            bool operator==(const ReadDataSubset&) const = default;
        };
        struct ReadAllData {
            bool operator==(const ReadAllData&) const = default;
        };
        using Payload = std::variant<StructureOnly, ReadDataSubset, ReadAllData>;

        static Depth structureOnly() { return Depth(StructureOnly{}); }
        static Depth readDataSubset(std::string subset) {
            return Depth(ReadDataSubset{std::move(subset)});
        }
        static Depth readAllData() { return Depth(ReadAllData{}); }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(payload_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&payload_); }

        bool operator==(const Depth&) const = default;

    private:
        explicit Depth(Payload payload) : payload_(std::move(payload)) {}
        Payload payload_;
    };

    std::int64_t errorCount = 0;
    std::vector<std::string> brokenPacks;
    bool suggestsRepairIndex = false;
    bool suggestsPrune = false;
    double duration = 0; // seconds
    Depth depth = Depth::structureOnly();

    /// isClean is true when no error was found and no pack is damaged.
    bool isClean() const { return errorCount == 0 && brokenPacks.empty(); }

    bool operator==(const CheckResult&) const = default;
};

void to_json(Json& json, const CheckResult::Depth& depth);
void from_json(const Json& json, CheckResult::Depth& depth);
void to_json(Json& json, const CheckResult& result);
void from_json(const Json& json, CheckResult& result);

/// makeCheckResult makes a check's result from its run; a corruptedPack error becomes the
/// result, any other error is thrown.
CheckResult makeCheckResult(const std::optional<StowlarkError>& error,
                            const std::vector<ResticMessage>& messages, double runDuration,
                            bool readAllData, const std::optional<std::string>& readDataSubset);

} // namespace stowlark
