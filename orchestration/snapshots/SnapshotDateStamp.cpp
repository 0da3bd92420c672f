/*
 * Recognises, finds and writes the date stamps that name local snapshots. Validation splits the
 * text at hyphens, reading scans tool output for the first match of a fixed pattern of digits and
 * hyphens, and writing formats a time in local time.
 */
#include "orchestration/snapshots/SnapshotDateStamp.hpp"

#include "orchestration/snapshots/SnapshotError.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <fmt/format.h>
#include <vector>

namespace stowlark {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// stampPattern is a date stamp's shape, d standing for a decimal digit.
constexpr std::string_view stampPattern = "dddd-dd-dd-dddddd";

/// stampAt is true when a date stamp starts at the position; anything may follow it.
bool stampAt(std::string_view text, std::size_t start) {
    constexpr auto pattern = stampPattern;
    // The caller keeps start below the size, so this unsigned subtraction cannot wrap.
    if (text.size() - start < pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[start + i];
        if (pattern[i] == 'd' ? !isDigit(c) : c != '-') {
            return false;
        }
    }
    return true;
}

} // namespace

bool isSnapshotDateStamp(std::string_view text) {
    constexpr std::array<std::size_t, 4> lengths = {4, 2, 2, 6};
    std::vector<std::string_view> pieces;
    // Running to start equal to the size lets the last piece be taken. Dropped empty pieces mean
    // 2025--03-14-093015 still passes, while a fifth piece fails.
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('-', start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    if (pieces.size() != lengths.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].size() != lengths[i] ||
            !std::all_of(pieces[i].begin(), pieces[i].end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
    }
    return true;
}

std::string readSnapshotDate(std::string_view output) {
    // Every position is tried and the first match wins. Digits before or after the stamp are
    // ignored, so in 12025-03-14-0930151 the match starts at the second character.
    for (std::size_t start = 0; start < output.size(); ++start) {
        if (stampAt(output, start)) {
            return std::string(output.substr(start, stampPattern.size()));
        }
    }
    throw SnapshotError::couldNotParseDate(std::string(output));
}

std::string snapshotDateStamp(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 14 March 2025, 09:30:15 gives 125 and 2 and
    // is written as 2025-03-14-093015.
    return fmt::format("{:04}-{:02}-{:02}-{:02}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace stowlark
