/*
 * Joins up to three names into English prose and sums the unshown ones, those past the third plus
 * a non-negative `more`, into a trailing "and N more".
 */
#include "core/text/NameList.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace stowlark {

std::string listedNames(const std::vector<std::string>& names, std::int64_t more) {
    constexpr std::size_t shown = 3;
    const auto count = std::min(names.size(), shown);
    // Names a, b, c and d with more 2 give others = 1 + 2 = 3, so the text is "“a”, “b”, “c” and 3
    // more"; a negative `more` counts as 0.
    const auto others =
        static_cast<std::int64_t>(names.size() - count) + std::max<std::int64_t>(more, 0);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // "and" joins the last two names only when nothing follows, so "“a” and “b”" but "“a”,
            // “b” and 2 more".
            text += i + 1 == count && others == 0 ? " and " : ", ";
        }
        text += "“" + names[i] + "”";
    }
    if (others > 0) {
        // With no names at all the text is just "4 more", with no leading "and".
        text += count == 0 ? fmt::format("{} more", others) : fmt::format(" and {} more", others);
    }
    return text;
}

} // namespace stowlark
