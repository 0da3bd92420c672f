#pragma once

#include <exception>

namespace stowlark {

/// orEmpty answers what a history read gives, or the empty value (no record, an empty list,
/// a count of 0) when the read fails: the model then shows that part of the history as
/// missing instead of failing.
template <typename Read> auto orEmpty(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace stowlark
