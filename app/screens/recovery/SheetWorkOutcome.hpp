#pragma once

#include "app/screens/recovery/CreationFailure.hpp"

#include <exception>
#include <string>
#include <variant>

namespace stowlark {

/// SheetWorkOutcome is what a setup sheet's worker hands back: its value, or the sentence of
/// its failure.
template <typename T> using SheetWorkOutcome = std::variant<T, std::string>;

/// sheetWorkOutcome runs the work and turns what it throws into the sheet's sentence.
template <typename Work> auto sheetWorkOutcome(Work work) -> SheetWorkOutcome<decltype(work())> {
    try {
        return work();
    } catch (...) {
        return creationFailureSentence(std::current_exception());
    }
}

} // namespace stowlark
