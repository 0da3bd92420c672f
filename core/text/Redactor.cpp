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

/// PathShape is what a path's placeholder keeps of it: the number of its pieces between
/// slashes, and the extension of its last piece as a range of the path ("." alone when the
/// piece is only dots, none when it holds no dot).
struct PathShape {
    std::size_t depth = 0;
    bool hasExtension = false;
    std::size_t extensionStart = 0;
    std::size_t extensionEnd = 0;
};

// shapeOf reads the shape in one pass over UTF-8 or UTF-16 text: "/" and "." are single
// units in both.
template <typename Char> PathShape shapeOf(std::basic_string_view<Char> path) {
    PathShape shape;
    std::size_t lastStart = 0, lastEnd = 0;
    for (std::size_t i = 0; i < path.size();) {
        const auto end = std::min(path.find(Char('/'), i), path.size());
        if (end > i) {
            ++shape.depth;
            lastStart = i;
            lastEnd = end;
        }
        i = end + 1;
    }
    const auto last = path.substr(lastStart, lastEnd - lastStart);
    if (shape.depth == 0 || last.find(Char('.')) == last.npos) {
        return shape;
    }
    shape.hasExtension = true;
    const auto pieceEnd = last.find_last_not_of(Char('.'));
    if (pieceEnd != last.npos) {
        const auto dot = last.rfind(Char('.'), pieceEnd);
        shape.extensionStart = lastStart + (dot == last.npos ? 0 : dot + 1);
        shape.extensionEnd = lastStart + pieceEnd + 1;
    }
    return shape;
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
        // A host may be an IPv6 address in brackets, whose closing bracket does not end it.
        destination(
            R"re((?i)\bsftp://(?:[^\s"',;)\]\[]*\[[0-9a-f:.]+\][^\s"',;)\]]*|[^\s"',;)\]]+))re",
            {"sftp://"}, "‹sftp destination›"),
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

// appendPathPlaceholder appends the placeholder of the path [start, end) of text, as
// redactPath makes it, without leaving UTF-16.
void appendPathPlaceholder(UnicodeString& out, const UnicodeString& text, int32_t start,
                           int32_t end) {
    const std::u16string_view path(text.getBuffer() + start, static_cast<std::size_t>(end - start));
    const auto shape = shapeOf(path);
    const auto depth = std::to_string(shape.depth);
    out.append(u"‹path:");
    for (const char digit : depth) {
        out.append(static_cast<char16_t>(digit));
    }
    out.append(u'›');
    if (shape.hasExtension) {
        out.append(u'.').append(text, start + static_cast<int32_t>(shape.extensionStart),
                                static_cast<int32_t>(shape.extensionEnd - shape.extensionStart));
    }
}

// replacePaths replaces each path, widened over names with spaces, by what append writes for
// it.
template <typename Append>
UnicodeString replacePaths(const UnicodeString& text, const Pattern& pattern,
                           const Keywords& starts, Append append) {
    return replaceMatches(text, pattern, starts,
                          [&](UnicodeString& result, int32_t start, int32_t end) {
                              const auto widened = redaction::widenedPathEnd(text, start, end);
                              append(result, text, start, widened);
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
                          appendPathPlaceholder);
    result = replacePaths(
        result, compiled.homePath, compiled.homePathStarts,
        [](UnicodeString& out, const UnicodeString&, int32_t, int32_t) { out.append(u"‹path›"); });
    return utf8(result);
}

std::string Redactor::redactPath(std::string_view path) {
    const auto shape = shapeOf(path);
    return fmt::format("‹path:{}›{}", shape.depth,
                       shape.hasExtension ? "." + std::string(path.substr(shape.extensionStart,
                                                                          shape.extensionEnd -
                                                                              shape.extensionStart))
                                          : std::string());
}

std::string Redactor::elideForDisplay(std::string_view path) {
    const auto parts = pieces(path, '/');
    if (parts.size() < 3) {
        return std::string(path);
    }
    return "…/" + std::string(parts[parts.size() - 2]) + "/" + std::string(parts.back());
}

} // namespace stowlark
