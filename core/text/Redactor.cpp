#include "core/text/Redactor.hpp"

#include "core/text/PathWidening.hpp"
#include "core/text/PatternScan.hpp"

#include <fmt/format.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

namespace stowlark {

namespace {

using icu::UnicodeString;
using redaction::compile;
using redaction::Keywords;
using redaction::matcherOver;
using redaction::Pattern;
using redaction::replaceMatches;

UnicodeString unicode(std::string_view text) {
    return UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const UnicodeString& text) {
    // Measured first, so that a long text is converted into one allocation.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.getBuffer(), text.length(), &status);
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.getBuffer(), text.length(), &status);
    if (U_FAILURE(status)) {
        out.clear();
        text.toUTF8String(out);
    }
    return out;
}

std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            out.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

/// KeywordPattern is a case-insensitive pattern that begins with one of its keywords, and
/// what its matches become.
struct KeywordPattern {
    Pattern pattern;
    Keywords starts;
    UnicodeString replacement;
};

KeywordPattern destination(const char* pattern, std::initializer_list<std::string_view> keywords,
                           const char* replacement) {
    return {compile(pattern), Keywords(keywords, true), UnicodeString::fromUTF8(replacement)};
}

KeywordPattern secret(const char* pattern, std::initializer_list<std::string_view> keywords) {
    return {compile(pattern), Keywords(keywords, true),
            UnicodeString::fromUTF8(std::string(Redactor::placeholder))};
}

/// Patterns holds every pattern, compiled once for the life of the process.
struct Patterns {
    KeywordPattern destinations[5] = {
        destination(R"re((?i)\bsftp://[^\s"',;)\]]+)re", {"sftp://"}, "‹sftp destination›"),
        destination(R"re((?i)\bsftp:[^\s"',;)\]]+)re", {"sftp:"}, "‹sftp destination›"),
        destination(R"re((?i)\bs3:[^\s"',;)\]]+)re", {"s3:"}, "‹s3 destination›"),
        destination(R"re((?i)\b(b2|swift|azure|gs|rclone|rest):[^\s"',;)\]]+)re",
                    {"b2:", "swift:", "azure:", "gs:", "rclone:", "rest:"}, "‹destination›"),
        destination(R"re((?i)\bhttps?://[^\s"',;)\]]+)re", {"http://", "https://"}, "‹url›"),
    };
    // An access key identifier begins with a case-sensitive literal, which ICU finds fast.
    Pattern accessKeyID = compile(R"re(AKIA[A-Z0-9]{16})re");
    KeywordPattern settings[3] = {
        secret(
            R"re((?i)(aws_secret_access_key|aws_access_key_id|secret_access_key|access_key_id)\s*[=:]\s*\S+)re",
            {"aws_secret_access_key", "aws_access_key_id", "secret_access_key", "access_key_id"}),
        secret(R"re((?i)(password|passphrase|secret|token|api[_-]?key)\s*[=:]\s*\S+)re",
               {"password", "passphrase", "secret", "token", "apikey", "api_key", "api-key"}),
        secret(R"re((?i)authorization:\s*\S+)re", {"authorization:"}),
    };
    Pattern privateKeyBegin = compile(R"re(-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----)re");
    Pattern privateKeyEnd = compile(R"re(-----END [A-Z0-9 ]*PRIVATE KEY-----)re");
    // A user and password in front of a host. The scheme may begin only where a run of
    // scheme characters begins: a match inside a run is also one from its start, so this
    // changes nothing but the cost, which was the square of the run's length.
    Pattern credentials =
        compile(R"re((?i)(?<![a-z0-9+.-])([a-z0-9+.-]+://)[^/\s:@]+:[^/\s@]+@)re");
    redaction::SchemeRuns credentialStarts;
    // The roots under which absolute paths hold user data: the macOS ones and, on Linux, the
    // home folders, root's home, removable media, mounts and served data.
    Pattern absolutePath = compile(
        R"re((/(?:Users|Volumes|private|var|tmp|home|root|run/media|srv|mnt|media|opt|Applications|Library)/[^\s"',;)\]]*))re");
    Keywords absolutePathStarts{{"/Users/", "/Volumes/", "/private/", "/var/", "/tmp/", "/home/",
                                 "/root/", "/run/media/", "/srv/", "/mnt/", "/media/", "/opt/",
                                 "/Applications/", "/Library/"},
                                false};
    Pattern homePath = compile(R"re(~(/[^\s"',;)\]]*))re");
    Keywords homePathStarts{{"~/"}, false};
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

UnicodeString replaceKeywordPattern(const UnicodeString& text, const KeywordPattern& keyword) {
    return replaceMatches(text, keyword.pattern, keyword.starts,
                          [&](UnicodeString& result, int32_t, int32_t end) {
                              result.append(keyword.replacement);
                              return end;
                          });
}

UnicodeString replaceAll(const UnicodeString& text, const Pattern& pattern,
                         const UnicodeString& with) {
    const auto matcher = matcherOver(pattern, text);
    if (!matcher) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status) || U_FAILURE(status)) {
        return text;
    }
    UnicodeString result = matcher->replaceAll(with, status);
    return U_FAILURE(status) ? text : result;
}

// replacePrivateKeys replaces each private key, from its begin marker to the nearest end
// marker after it, as a lazy match across lines would. The markers are found apart: once no
// end marker follows a begin marker none follows a later one, where the lazy match would
// search to the end of the text again from every later begin marker.
UnicodeString replacePrivateKeys(const UnicodeString& text, const UnicodeString& with) {
    const auto begin = matcherOver(patterns().privateKeyBegin, text);
    const auto end = matcherOver(patterns().privateKeyEnd, text);
    if (!begin || !end) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    UnicodeString result;
    int32_t copied = 0;
    if (!begin->find(status) || U_FAILURE(status)) {
        return text;
    }
    while (begin->find(copied, status) && end->find(begin->end(status), status) &&
           U_SUCCESS(status)) {
        const auto keyStart = static_cast<int32_t>(begin->start(status));
        result.append(text, copied, keyStart - copied).append(with);
        copied = static_cast<int32_t>(end->end(status));
    }
    if (U_FAILURE(status)) {
        return text;
    }
    result.append(text, copied, text.length() - copied);
    return result;
}

// replacePaths replaces each path, widened over names with spaces, by what replacement makes
// of it.
template <typename MakeReplacement>
UnicodeString replacePaths(const UnicodeString& text, const Pattern& pattern,
                           const Keywords& starts, MakeReplacement replacement) {
    return replaceMatches(text, pattern, starts,
                          [&](UnicodeString& result, int32_t start, int32_t end) {
                              const auto widened = redaction::widenedPathEnd(text, start, end);
                              UnicodeString path;
                              text.extractBetween(start, widened, path);
                              result.append(unicode(replacement(utf8(path))));
                              return widened;
                          });
}

} // namespace

std::string Redactor::redact(std::string_view text) {
    const auto& compiled = patterns();
    UnicodeString result = unicode(text);
    for (const auto& destination : compiled.destinations) {
        result = replaceKeywordPattern(result, destination);
    }
    const auto redacted = unicode(placeholder);
    result = replaceAll(result, compiled.accessKeyID, redacted);
    for (const auto& setting : compiled.settings) {
        result = replaceKeywordPattern(result, setting);
    }
    result = replacePrivateKeys(result, redacted);
    result = replaceMatches(result, compiled.credentials, compiled.credentialStarts,
                            [&](UnicodeString& out, int32_t, int32_t end) {
                                out.append(redacted);
                                return end;
                            });
    result = replacePaths(result, compiled.absolutePath, compiled.absolutePathStarts,
                          [](const std::string& path) { return redactPath(path); });
    result = replacePaths(result, compiled.homePath, compiled.homePathStarts,
                          [](const std::string&) { return std::string("‹path›"); });
    return utf8(result);
}

std::string Redactor::redactPath(std::string_view path) {
    const auto parts = pieces(path, '/');
    if (parts.empty()) {
        return "‹path:0›";
    }
    std::string extension;
    const auto last = parts.back();
    if (last.find('.') != std::string_view::npos) {
        const auto dotted = pieces(last, '.');
        extension = dotted.empty() ? "." : "." + std::string(dotted.back());
    }
    return fmt::format("‹path:{}›{}", parts.size(), extension);
}

std::string Redactor::elideForDisplay(std::string_view path) {
    const auto parts = pieces(path, '/');
    if (parts.size() < 3) {
        return std::string(path);
    }
    return "…/" + std::string(parts[parts.size() - 2]) + "/" + std::string(parts.back());
}

} // namespace stowlark
