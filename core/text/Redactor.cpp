#include "core/text/Redactor.hpp"

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace stowlark {

namespace {

using icu::RegexMatcher;
using icu::UnicodeString;

UnicodeString unicode(std::string_view text) {
    return UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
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

// A pattern that does not compile leaves the text as it was.
UnicodeString replaceAll(const UnicodeString& text, const char* pattern, const char* replacement) {
    UErrorCode status = U_ZERO_ERROR;
    RegexMatcher matcher(UnicodeString::fromUTF8(pattern), text, 0, status);
    if (U_FAILURE(status)) {
        return text;
    }
    UnicodeString result = matcher.replaceAll(UnicodeString::fromUTF8(replacement), status);
    return U_FAILURE(status) ? text : result;
}

// The characters at which a destination address or a path ends.
bool endsName(UChar c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || c == u'"' || c == u'\'' || c == u',' ||
           c == u';' || c == u')' || c == u']';
}

// A word after a space is still part of the path before it when it holds a folder separator,
// ends as Go's "open <path>: <reason>" messages end a path, or carries a file extension.
bool continuesPath(const UnicodeString& text, int32_t start, int32_t end) {
    if (text.indexOf(u'/', start, end - start) >= 0 || text[end - 1] == u':') {
        return true;
    }
    const auto dot = text.lastIndexOf(u'.', start, end - start);
    const auto length = end - dot - 1;
    if (dot <= start || length < 1 || length > 8 || !u_isalpha(text[dot + 1])) {
        return false;
    }
    for (auto i = dot + 1; i < end; ++i) {
        if (!u_isalnum(text[i])) {
            return false;
        }
    }
    return true;
}

// followNamesWithSpaces moves the end of a path that stopped at a space over the next few
// words while one of them shows that the name goes on ("My Documents/tax return.pdf"); a
// word that begins another path, or any other end character, stops it.
int32_t followNamesWithSpaces(const UnicodeString& text, int32_t end) {
    constexpr int wordsToLookAhead = 4;
    int32_t position = end;
    int words = 0;
    while (words < wordsToLookAhead && position < text.length() && text[position] == u' ') {
        auto wordStart = position;
        while (wordStart < text.length() && text[wordStart] == u' ') {
            ++wordStart;
        }
        if (wordStart == text.length() || endsName(text[wordStart]) || text[wordStart] == u'/' ||
            text[wordStart] == u'~') {
            break;
        }
        auto wordEnd = wordStart;
        while (wordEnd < text.length() && !endsName(text[wordEnd])) {
            ++wordEnd;
        }
        position = wordEnd;
        ++words;
        if (continuesPath(text, wordStart, wordEnd)) {
            end = wordEnd;
            words = 0;
        }
    }
    return end;
}

// replacePaths replaces each match of pattern, widened over names with spaces, by what
// replacement makes of it; from the last to the first, so that earlier ranges stay valid.
template <typename Replacement>
UnicodeString replacePaths(const UnicodeString& text, const char* pattern,
                           Replacement replacement) {
    UErrorCode status = U_ZERO_ERROR;
    RegexMatcher matcher(UnicodeString::fromUTF8(pattern), text, 0, status);
    if (U_FAILURE(status)) {
        return text;
    }
    struct Range {
        int32_t start;
        int32_t end;
    };
    std::vector<Range> ranges;
    while (matcher.find(status) && U_SUCCESS(status)) {
        const auto start = matcher.start(status);
        const auto end = matcher.end(status);
        if (U_FAILURE(status)) {
            return text;
        }
        // A match inside a path already widened over spaces belongs to that path.
        if (!ranges.empty() && start < ranges.back().end) {
            continue;
        }
        ranges.push_back({start, followNamesWithSpaces(text, end)});
    }
    if (U_FAILURE(status)) {
        return text;
    }
    UnicodeString result = text;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        UnicodeString matched;
        text.extractBetween(range->start, range->end, matched);
        result.replace(range->start, range->end - range->start,
                       unicode(replacement(utf8(matched))));
    }
    return result;
}

constexpr const char* destinationPatterns[][2] = {
    {R"re((?i)\bsftp://[^\s"',;)\]]+)re", "‹sftp destination›"},
    {R"re((?i)\bsftp:[^\s"',;)\]]+)re", "‹sftp destination›"},
    {R"re((?i)\bs3:[^\s"',;)\]]+)re", "‹s3 destination›"},
    {R"re((?i)\b(b2|swift|azure|gs|rclone|rest):[^\s"',;)\]]+)re", "‹destination›"},
    {R"re((?i)\bhttps?://[^\s"',;)\]]+)re", "‹url›"},
};

constexpr const char* secretPatterns[] = {
    R"re(AKIA[A-Z0-9]{16})re",
    R"re((?i)(aws_secret_access_key|aws_access_key_id|secret_access_key|access_key_id)\s*[=:]\s*\S+)re",
    R"re((?i)(password|passphrase|secret|token|api[_-]?key)\s*[=:]\s*\S+)re",
    R"re((?i)authorization:\s*\S+)re",
    R"re(-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z0-9 ]*PRIVATE KEY-----)re",
    R"re((?i)([a-z0-9+.-]+://)[^/\s:@]+:[^/\s@]+@)re",
};

// The roots under which absolute paths hold user data: the macOS ones and, on Linux, the
// home folders, root's home, removable media, mounts and served data.
constexpr const char* absolutePathPattern =
    R"re((/(?:Users|Volumes|private|var|tmp|home|root|run/media|srv|mnt|media|opt|Applications|Library)/[^\s"',;)\]]*))re";

constexpr const char* homePathPattern = R"re(~(/[^\s"',;)\]]*))re";

} // namespace

std::string Redactor::redact(std::string_view text) {
    UnicodeString result = unicode(text);
    for (const auto& [pattern, replacement] : destinationPatterns) {
        result = replaceAll(result, pattern, replacement);
    }
    const std::string redacted(placeholder);
    for (const auto* pattern : secretPatterns) {
        result = replaceAll(result, pattern, redacted.c_str());
    }
    result = replacePaths(result, absolutePathPattern,
                          [](const std::string& path) { return redactPath(path); });
    result = replacePaths(result, homePathPattern,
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
