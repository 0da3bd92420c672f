/*
 * Turns a finished restore into a RestoreResult, picks out the items its output names as not
 * restored whole, and codes RestoreResult to and from JSON. makeRestoreResult takes the run's
 * error, its decoded messages and its duration. unrestoredItem looks at one message at a time,
 * which is either a structured error or an unrecognized text line.
 */
#include "engine/output/RestoreResult.hpp"

#include "engine/output/BackupResult.hpp"

namespace stowlark {

RestoreResult makeRestoreResult(const std::optional<StowlarkError>& error,
                                const std::vector<ResticMessage>& messages, double runDuration) {
    // An error wins over any summary: it is thrown, so a failed run yields no partial counts.
    if (error) {
        throw *error;
    }
    RestoreResult result;
    // Without a summary the counts stay zero and only the duration is set.
    if (const ResticSummary* summary = lastSummary(messages)) {
        requireCountsNotNegative(*summary, "restore");
        result.filesRestored = summary->filesRestored.value_or(0);
        result.bytesRestored = summary->bytesRestored.value_or(0);
        result.totalFiles = summary->totalFiles.value_or(0);
    }
    result.duration = runDuration;
    return result;
}

std::optional<UnrestoredItem> unrestoredItem(const ResticMessage& message) {
    if (const auto* error = message.get_if<ResticItemError>()) {
        if (error->during == "restore" && error->item && !error->item->empty()) {
            return UnrestoredItem{{*error->item}, UnrestoredItem::Spelling::replacementCharacter};
        }
        return std::nullopt;
    }
    const auto* line = message.get_if<ResticMessage::Unrecognized>();
    // Only a plain text line, one with no message type, that starts with this prefix can name an
    // item.
    constexpr std::string_view prefix = "ignoring error for ";
    if (line == nullptr || !line->messageType.empty() || !line->raw.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(line->raw).substr(prefix.size());
    UnrestoredItem item{{}, UnrestoredItem::Spelling::latin1};
    // The loop walks each ": " from the last back toward the start, so the longest reading comes
    // first: "a: b: denied" gives "a: b" and then "a". The end > 0 test drops an empty reading and
    // keeps end - 1 from underflowing.
    for (auto end = rest.rfind(": "); end != std::string_view::npos && end > 0;
         end = rest.rfind(": ", end - 1)) {
        item.readings.emplace_back(rest.substr(0, end));
    }
    // A line with no ": " after the prefix names nothing.
    if (item.readings.empty()) {
        return std::nullopt;
    }
    return item;
}

void to_json(Json& json, const RestoreResult& result) {
    // The keys are camelCase, unlike restic's snake_case ones, and from_json reads the same four
    // back.
    json = Json{{"filesRestored", result.filesRestored},
                {"bytesRestored", result.bytesRestored},
                {"totalFiles", result.totalFiles},
                {"duration", result.duration}};
}

void from_json(const Json& json, RestoreResult& result) {
    result.filesRestored = json::integer(json, "filesRestored");
    result.bytesRestored = json::integer(json, "bytesRestored");
    result.totalFiles = json::integer(json, "totalFiles");
    result.duration = json::number(json, "duration");
}

} // namespace stowlark
