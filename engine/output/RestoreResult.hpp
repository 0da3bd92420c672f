#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/output/ResticMessage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// RestoreResult is what a restore yields.
struct RestoreResult {
    std::int64_t filesRestored = 0;
    std::int64_t bytesRestored = 0;
    std::int64_t totalFiles = 0; // the files the restore covered
    double duration = 0;         // seconds

    bool operator==(const RestoreResult&) const = default;
};

void to_json(Json& json, const RestoreResult& result);
void from_json(const Json& json, RestoreResult& result);

/// makeRestoreResult throws the run's error, else reads the last summary (zeros without
/// one: restic 0.14 prints no JSON summary for a restore); the duration is the run's.
RestoreResult makeRestoreResult(const std::optional<StowlarkError>& error,
                                const std::vector<ResticMessage>& messages, double runDuration);

/// UnrestoredItem is an item that one line of a restore's output names as not restored whole:
/// the snapshot paths the line may name, the likeliest first, and how the line spells the
/// bytes of a name that are not UTF-8.
struct UnrestoredItem {
    enum class Spelling {
        /// replacementCharacter: restic 0.17 and later write an "error" message "during"
        /// "restore" whose "item" has U+FFFD for each such byte, and every other name as it is.
        replacementCharacter,
        /// latin1: restic 0.14 writes the bytes in a text line, which is read as Latin-1 when
        /// it is not UTF-8 (see decodeOutputText).
        latin1,
    };

    std::vector<std::string> readings;
    Spelling spelling = Spelling::replacementCharacter;

    auto operator<=>(const UnrestoredItem&) const = default;
};

/// unrestoredItem is the item that one line of a restore's output names as not restored whole,
/// if it names one. restic 0.17 and later give the "item", which is the one reading. restic
/// 0.14 writes only text, "ignoring error for <path>: <error>", where a path may hold ": "
/// itself: every reading that ends before a ": " is given, the longest first, and the caller
/// takes the first that names a file it finds.
std::optional<UnrestoredItem> unrestoredItem(const ResticMessage& message);

} // namespace stowlark
