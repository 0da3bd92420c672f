#include "engine/output/ErrorMapper.hpp"

#include "engine/output/ResticJSONStream.hpp"
#include "engine/output/UnreadableItems.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace stowlark {

namespace {

constexpr std::string_view whiteSpace = " \t\n\r\v\f";

std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

template <std::size_t N>
bool containsAny(std::string_view lower, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        return lower.find(phrase) != std::string_view::npos;
    });
}

// A character that may belong to a word or a path, so that a phrase next to it is part of
// something longer.
bool joinsWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' ||
           c == '-' || c == '~' || static_cast<unsigned char>(c) >= 0x80;
}

template <std::size_t N>
bool containsAnyWord(std::string_view lower, const std::array<std::string_view, N>& words) {
    for (const auto word : words) {
        for (auto at = lower.find(word); at != std::string_view::npos;
             at = lower.find(word, at + 1)) {
            const auto end = at + word.size();
            if ((at == 0 || !joinsWord(lower[at - 1])) &&
                (end == lower.size() || !joinsWord(lower[end]))) {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::string> firstCapture(std::string_view pattern, std::string_view text) {
    auto all = ErrorMapper::captures(pattern, text);
    if (all.empty()) {
        return std::nullopt;
    }
    return std::move(all.front());
}

std::optional<double> decimalNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string itemErrorText(const ResticItemError& error) {
    return error.message();
}

// withoutWarnings is the text without the lines that hold a warning phrase.
std::string withoutWarnings(std::string_view text) {
    std::string kept;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        if (!containsAny(lowercased(line), ErrorMapper::warningPhrases)) {
            kept += line;
        }
        text.remove_prefix(line.size());
    }
    return kept;
}

// readableStandardError is standard error with each of restic's JSON lines read as the
// sentence it carries: restic 0.17 on ends a failed run with one, and its JSON is never quoted.
std::string readableStandardError(std::string_view standardError) {
    if (standardError.find('{') == std::string_view::npos) {
        return std::string(standardError);
    }
    std::string readable;
    const auto add = [&](std::string_view line) {
        readable += line;
        if (!line.empty() && line.back() != '\n') {
            readable += '\n';
        }
    };
    const auto read = [&](const ResticMessage& message) {
        if (const auto* exit = message.get_if<ResticMessage::ExitError>()) {
            add(exit->message);
        } else if (const auto* item = message.get_if<ResticItemError>()) {
            add(itemErrorText(*item));
        } else if (const auto* raw = message.get_if<ResticMessage::Unrecognized>()) {
            add(raw->raw);
        }
    };
    ResticJSONStream stream(static_cast<std::int64_t>(standardError.size()) + 1);
    stream.consume(standardError, read);
    stream.finish(read);
    return readable;
}

std::string joinedLines(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += '\n';
        }
        text += part;
    }
    return text;
}

} // namespace

std::optional<double> parseGoDuration(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    double total = 0;
    while (!text.empty()) {
        const auto unitStart = text.find_first_not_of("0123456789.");
        if (unitStart == 0 || unitStart == std::string_view::npos) {
            return std::nullopt;
        }
        const auto number = decimalNumber(text.substr(0, unitStart));
        if (!number) {
            return std::nullopt;
        }
        text.remove_prefix(unitStart);
        static constexpr std::array<std::pair<std::string_view, double>, 7> units = {
            {{"ns", 1e-9},
             {"us", 1e-6},
             {"\xC2\xB5s", 1e-6},
             {"ms", 1e-3},
             {"h", 3600},
             {"m", 60},
             {"s", 1}}};
        const auto unit = std::find_if(units.begin(), units.end(), [&](const auto& u) {
            return text.substr(0, u.first.size()) == u.first;
        });
        if (unit == units.end()) {
            return std::nullopt;
        }
        total += *number * unit->second;
        text.remove_prefix(unit->first.size());
    }
    return total;
}

std::string ErrorMapper::diagnosticText(std::string_view standardError,
                                        const std::vector<ResticMessage>& messages) {
    const auto readable = readableStandardError(standardError);
    const auto gather = [&](const auto& kept) {
        std::vector<std::string> parts{kept(readable)};
        for (const auto& message : messages) {
            if (const auto* item = message.get_if<ResticItemError>()) {
                parts.push_back(itemErrorText(*item));
            } else if (const auto* exit = message.get_if<ResticMessage::ExitError>()) {
                parts.push_back(exit->message);
            } else if (const auto* raw = message.get_if<ResticMessage::Unrecognized>()) {
                parts.push_back(kept(raw->raw));
            }
        }
        return joinedLines(parts);
    };
    // A warning comes before the line that ends the run and may quote a file error of its
    // own; read first, it would decide the case.
    auto text = gather([](std::string_view line) { return withoutWarnings(line); });
    if (text.find_first_not_of(whiteSpace) == std::string::npos) {
        return gather([](std::string_view line) { return std::string(line); });
    }
    return text;
}

std::string ErrorMapper::detailLine(std::string_view text) {
    std::string cleaned(text);
    constexpr std::string_view fatal = "Fatal: ";
    for (auto at = cleaned.find(fatal); at != std::string::npos; at = cleaned.find(fatal, at)) {
        cleaned.erase(at, fatal.size());
    }
    std::string_view rest = cleaned;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        const auto first = line.find_first_not_of(whiteSpace);
        if (first != std::string_view::npos) {
            return std::string(line.substr(first, line.find_last_not_of(whiteSpace) - first + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::vector<std::string> ErrorMapper::captures(std::string_view pattern, std::string_view text) {
    std::vector<std::string> found;
    UErrorCode status = U_ZERO_ERROR;
    const auto unicodePattern = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    auto compiled =
        std::unique_ptr<icu::RegexPattern>(icu::RegexPattern::compile(unicodePattern, 0, status));
    if (U_FAILURE(status)) {
        return found;
    }
    const auto unicodeText = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    auto matcher = std::unique_ptr<icu::RegexMatcher>(compiled->matcher(unicodeText, status));
    if (U_FAILURE(status) || matcher->groupCount() < 1) {
        return found;
    }
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (matcher->start(1, status) < 0 || U_FAILURE(status)) {
            continue;
        }
        std::string group;
        matcher->group(1, status).toUTF8String(group);
        if (U_SUCCESS(status)) {
            found.push_back(std::move(group));
        }
    }
    return found;
}

std::optional<std::string> ErrorMapper::unreadablePath(std::string_view text) {
    if (auto path =
            firstCapture(R"((?:open|stat|lstat|read|write) (/[^\s:]+(?:[^\s:]*)?):)", text)) {
        return path;
    }
    return firstCapture(R"((/[^\s:]+): (?:permission denied|operation not permitted))", text);
}

std::optional<std::string> ErrorMapper::skippedSnapshot(std::string_view standardError) {
    // restic 0.14 writes "Ignoring "<id>": <reason>" (unknown or ambiguous identifier) and
    // "Ignoring "<id>", <reason>" (no snapshot matches "latest", an unloadable snapshot),
    // each at the start of a line; a path in a JSON line can never start one.
    constexpr std::string_view prefix = "Ignoring \"";
    std::string_view rest = standardError;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        if (line.starts_with(prefix)) {
            return std::string(line.substr(0, line.find_last_not_of(whiteSpace) + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool ErrorMapper::liesInRepository(std::string_view path, std::string_view repository) {
    while (repository.size() > 1 && repository.ends_with('/')) {
        repository.remove_suffix(1);
    }
    return !repository.empty() && path.starts_with(repository) &&
           (path.size() == repository.size() || repository == "/" ||
            path[repository.size()] == '/');
}

bool ErrorMapper::writesToReadOnlyRepository(std::string_view text, std::string_view repository) {
    for (auto at = text.find(readOnlyPhrase); at != std::string_view::npos;
         at = text.find(readOnlyPhrase, at + 1)) {
        const auto before = text.substr(0, at);
        const auto start = before.find_last_of(whiteSpace);
        if (liesInRepository(before.substr(start == std::string_view::npos ? 0 : start + 1),
                             repository)) {
            return true;
        }
    }
    return false;
}

StowlarkError ErrorMapper::deniedPath(std::string_view text, const std::string& repository) {
    auto path = unreadablePath(text);
    // restic writes its files into the destination under temporary names: a refusal there
    // is the destination folder's, not one of the user's files.
    const auto refuser = path && liesInRepository(*path, repository)
                             ? StowlarkError::Refuser::destinationFolder
                             : StowlarkError::Refuser::fileSystem;
    return StowlarkError::permissionDenied(std::move(path), detailLine(text), refuser);
}

std::optional<ErrorMapper::OpeningProblem> ErrorMapper::openingProblem(std::string_view text) {
    const auto lower = lowercased(text);
    // Both versions word these alike; restic reads the config only after a key opened.
    if (lower.find("unsupported repository version") != std::string::npos) {
        return OpeningProblem::unsupportedVersion;
    }
    // "config or key <id> is damaged: <reason>": the file's identifier is one word.
    constexpr std::string_view damagedFile = "config or key ";
    for (auto at = lower.find(damagedFile); at != std::string::npos;
         at = lower.find(damagedFile, at + 1)) {
        const auto idEnd = lower.find(' ', at + damagedFile.size());
        if (idEnd != std::string::npos && lower.compare(idEnd, 12, " is damaged:") == 0) {
            return OpeningProblem::damaged;
        }
    }
    return std::nullopt;
}

LockInfo ErrorMapper::lockInfo(std::string_view text, const std::string& repository) {
    LockInfo info;
    info.repository = repository;
    info.hostname = firstCapture(R"(on ([^\s]+) by )", text);
    if (const auto pid = firstCapture(R"(PID (\d+))", text)) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(pid->data(), pid->data() + pid->size(), value);
        if (error == std::errc() && end == pid->data() + pid->size()) {
            info.processID = value;
        }
    }
    info.user = firstCapture(R"( by ([^\s(]+) \(UID)", text);
    // restic prints the age as a Go duration ("434.76189ms", "1m8.085050972s", "2h0m1s");
    // "42 seconds" is read too. A lock dated ahead of restic's clock has a negative age
    // ("-5m0.5s ago").
    if (const auto age = firstCapture(R"(\((-?(?:[0-9.]+(?:ns|us|µs|ms|h|m|s))+) ago\))", text)) {
        const bool ahead = age->starts_with('-');
        if (const auto seconds = parseGoDuration(std::string_view(*age).substr(ahead ? 1 : 0))) {
            info.age = ahead ? -*seconds : *seconds;
        }
    } else if (const auto seconds = firstCapture(R"(\((-?[0-9.]+) seconds? ago\))", text)) {
        const bool ahead = seconds->starts_with('-');
        if (const auto value = decimalNumber(std::string_view(*seconds).substr(ahead ? 1 : 0))) {
            info.age = ahead ? -*value : *value;
        }
    }
    info.lockID = firstCapture(R"(storage ID ([0-9a-f]+))", text);
    return info;
}

namespace {

// hostKeyLine is the line of ssh's that says most about the host key: the first phrase of
// hostKeyPhrases found decides.
std::string hostKeyLine(std::string_view text, std::string_view lower) {
    for (const auto phrase : ErrorMapper::hostKeyPhrases) {
        const auto at = lower.find(phrase);
        if (at == std::string_view::npos) {
            continue;
        }
        const auto start = lower.rfind('\n', at);
        const auto first = start == std::string_view::npos ? 0 : start + 1;
        const auto end = lower.find('\n', at);
        return ErrorMapper::detailLine(
            text.substr(first, end == std::string_view::npos ? end : end - first));
    }
    return ErrorMapper::detailLine(text);
}

} // namespace

std::optional<StowlarkError> ErrorMapper::refusal(std::string_view text, std::string_view lower,
                                                  const std::string& repository) {
    using Refuser = StowlarkError::Refuser;
    if (containsAny(lower, hostKeyPhrases)) {
        return StowlarkError::hostKeyUnverified(
            repository, containsAny(lower, changedHostKeyPhrases), hostKeyLine(text, lower));
    }
    if (containsAny(lower, sshLoginPhrases)) {
        return StowlarkError::permissionDenied(std::nullopt, detailLine(text), Refuser::sftpServer);
    }
    if (containsAny(lower, authPhrases)) {
        return StowlarkError::permissionDenied(std::nullopt, detailLine(text),
                                               Refuser::objectStorage);
    }
    return std::nullopt;
}

std::optional<StowlarkError>
ErrorMapper::corruptedPack(std::string_view text, std::string_view lower,
                           const std::string& repository,
                           const std::vector<ResticMessage>& messages) {
    std::vector<std::string> reported;
    for (const auto& message : messages) {
        if (const auto* summary = message.get_if<ResticSummary>();
            summary && summary->brokenPacks) {
            reported.insert(reported.end(), summary->brokenPacks->begin(),
                            summary->brokenPacks->end());
        }
    }
    if (!reported.empty()) {
        return StowlarkError::corruptedPack(repository, std::move(reported), detailLine(text));
    }
    if (!containsAny(lower, packPhrases)) {
        return std::nullopt;
    }
    // A pack is named once however often the text repeats it: restic names it on several
    // lines, and the text holds standard error and the messages decoded from it.
    std::vector<std::string> packs;
    const auto addPacks = [&](std::vector<std::string> found) {
        for (auto& pack : found) {
            if (std::find(packs.begin(), packs.end(), pack) == packs.end()) {
                packs.push_back(std::move(pack));
            }
        }
    };
    // A pack "not referenced in any index" is whole, only unlisted: restic calls it
    // non-critical. One that "failed to download" may be whole too: the connection failed.
    addPacks(captures(
        R"(pack ([0-9a-f]{8,64}+)(?!: not referenced in any index| failed to download))", text));
    // restic 0.14 names the damaged pack only as the identifier it wanted.
    addPacks(captures(R"(Pack ID does not match, want ([0-9a-f]{8,64}))", text));
    // "repository contains errors" with no damaged pack, after the destination could not be
    // reached, is the network's failure, not the data's.
    if (packs.empty() &&
        (containsAny(lower, networkPhrases) || containsAnyWord(lower, networkWords))) {
        return std::nullopt;
    }
    return StowlarkError::corruptedPack(repository, std::move(packs), detailLine(text));
}

std::optional<StowlarkError> ErrorMapper::classify(std::string_view text,
                                                   const std::string& repository,
                                                   std::int32_t exitCode,
                                                   const std::vector<ResticMessage>& messages) {
    const std::string lower = lowercased(text);
    if (auto pack = corruptedPack(text, lower, repository, messages)) {
        return pack;
    }
    if (containsAny(lower, diskFullPhrases)) {
        return StowlarkError::destinationFull(repository, detailLine(text));
    }
    // The destination's refusal comes before a lost connection: restic adds that it could
    // not start the SFTP session once ssh has given up.
    if (auto refused = refusal(text, lower, repository)) {
        return refused;
    }
    if (containsAny(lower, permissionPhrases)) {
        return deniedPath(text, repository);
    }
    if (containsAny(lower, networkPhrases) || containsAnyWord(lower, networkWords)) {
        return StowlarkError::networkUnreachable(repository, detailLine(text));
    }
    if (containsAny(lower, notFoundPhrases)) {
        return StowlarkError::repositoryNotFound(repository);
    }
    // restic 0.14 cannot write its lock to a read-only destination: it retries for about
    // 43 s and then says "unable to create lock", which is no other computer's doing.
    if (writesToReadOnlyRepository(text, repository)) {
        return StowlarkError::permissionDenied(repository, detailLine(text),
                                               StowlarkError::Refuser::destinationFolder);
    }
    if (containsAny(lower, lockedPhrases)) {
        return StowlarkError::repositoryLocked(lockInfo(text, repository));
    }
    if (containsAny(lower, passwordPhrases)) {
        return StowlarkError::wrongPassword(repository);
    }
    return StowlarkError::resticFailed(exitCode, detailLine(text));
}

std::optional<StowlarkError>
ErrorMapper::classifyTimedOut(std::string_view text, const std::string& repository,
                              const std::vector<ResticMessage>& messages) {
    const std::string lower = lowercased(text);
    if (auto pack = corruptedPack(text, lower, repository, messages)) {
        return pack;
    }
    if (containsAny(lower, passwordPhrases)) {
        return StowlarkError::wrongPassword(repository);
    }
    if (auto refused = refusal(text, lower, repository)) {
        return refused;
    }
    if (containsAny(lower, permissionPhrases)) {
        return deniedPath(text, repository);
    }
    if (containsAny(lower, diskFullPhrases)) {
        return StowlarkError::destinationFull(repository, detailLine(text));
    }
    return std::nullopt;
}

std::optional<StowlarkError> ErrorMapper::map(const std::string& repository, std::int32_t exitCode,
                                              std::optional<std::int32_t> terminatingSignal,
                                              std::string_view standardError, double duration,
                                              bool wasCanceled, bool timedOut,
                                              const std::vector<ResticMessage>& messages) {
    if (timedOut) {
        if (auto error =
                classifyTimedOut(diagnosticText(standardError, messages), repository, messages)) {
            return error;
        }
        return StowlarkError::timedOut(duration);
    }
    if (wasCanceled) {
        return StowlarkError::canceled();
    }
    if (terminatingSignal) {
        if (*terminatingSignal == 2 || *terminatingSignal == 15) {
            return StowlarkError::canceled();
        }
        // Any other signal came from outside (the system's out-of-memory killer, most often):
        // restic reported nothing, so nothing is known of the repository.
        return StowlarkError::resticTerminated(*terminatingSignal);
    }
    if (exitCode == 0) {
        // restic 0.14 skips a snapshot it was given but cannot find and still exits 0, so
        // that an operation on it would read as not found or as an empty success.
        if (auto skipped = skippedSnapshot(standardError)) {
            return StowlarkError::resticFailed(0, std::move(*skipped));
        }
        return std::nullopt;
    }
    const std::string text = diagnosticText(standardError, messages);
    switch (exitCode) {
    case 3: {
        auto examples = unreadableItems(messages);
        const auto count = static_cast<std::int64_t>(examples.size());
        examples.resize(std::min<std::size_t>(examples.size(), 5));
        return StowlarkError::incompleteBackup(std::max<std::int64_t>(count, 1),
                                               std::move(examples));
    }
    // restic 0.14 has no codes 10 to 12: it exits 1 and the text tells the cases apart.
    case 10:
        return StowlarkError::repositoryNotFound(repository);
    case 11:
        return StowlarkError::repositoryLocked(lockInfo(text, repository));
    case 12:
        return StowlarkError::wrongPassword(repository);
    default:
        return classify(text, repository, exitCode, messages);
    }
}

std::optional<StowlarkError> ErrorMapper::map(const Context& context) {
    const auto& outcome = context.outcome;
    return map(context.repository, outcome.exitCode, outcome.terminatingSignal,
               outcome.standardError, outcome.duration, outcome.wasCanceled, outcome.timedOut,
               context.messages);
}

std::optional<StowlarkError> ErrorMapper::permanentBackendFailure(std::string_view text,
                                                                  const std::string& repository) {
    const std::string lower = lowercased(text);
    // ssh's host key is left to the run's end: restic stops at once by itself, and the
    // whole of ssh's words tell a changed key from an unknown one.
    if (!containsAny(lower, hostKeyPhrases)) {
        if (auto refused = refusal(text, lower, repository)) {
            return refused;
        }
    }
    if (containsAny(lower, diskFullPhrases)) {
        return StowlarkError::destinationFull(repository, detailLine(text));
    }
    // Every write to a destination whose file system turned read-only fails, and restic
    // retries each one, 0.17 and later for up to 15 minutes.
    if (writesToReadOnlyRepository(text, repository)) {
        return StowlarkError::permissionDenied(repository, detailLine(text),
                                               StowlarkError::Refuser::destinationFolder);
    }
    // So does every write into a folder of the destination that refuses this user.
    if (containsAny(lower, permissionPhrases)) {
        if (auto denied = deniedPath(text, repository);
            denied.getIf<StowlarkError::PermissionDenied>()->refuser ==
            StowlarkError::Refuser::destinationFolder) {
            return denied;
        }
    }
    // restic 0.14 never opens a lost SFTP connection again, yet a check retries reading each
    // pack through it for about 100 s before it calls the pack damaged.
    if (containsAny(lower, lostSftpPhrases)) {
        return StowlarkError::networkUnreachable(repository, detailLine(text));
    }
    if (std::all_of(
            refusedOpeningPhrases.begin(), refusedOpeningPhrases.end(),
            [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; })) {
        return StowlarkError::networkUnreachable(repository, detailLine(text));
    }
    return std::nullopt;
}

bool ErrorMapper::indicatesUnusableCache(std::string_view text) {
    const std::string lower = lowercased(text);
    return containsAny(lower, cachePhrases) &&
           lower.find("ciphertext verification failed") == std::string::npos;
}

} // namespace stowlark
