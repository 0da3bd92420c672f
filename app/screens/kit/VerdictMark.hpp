#pragma once

#include "app/screens/kit/Palette.hpp"
#include "core/history/RunVerdict.hpp"

#include <QString>

namespace stowlark {

/// VerdictMark is the mark a list draws beside a run: a list's own passed and failed symbols in
/// the healthy and failed tints, and one neutral grey mark for a run that did not run, was
/// stopped or was inconclusive, which found no problem.
struct VerdictMark {
    QString symbol;
    AdaptiveColor colour;

    bool operator==(const VerdictMark&) const = default;
};

/// neutralVerdictSymbol is the symbol of a run that reached no verdict on the data.
QString neutralVerdictSymbol();

/// verdictMark is the verdict's mark in a list whose passed and failed symbols are given.
VerdictMark verdictMark(RunVerdict verdict, const QString& passedSymbol,
                        const QString& failedSymbol);

/// verdictWord is the verdict's word for people: "Passed", "Failed", "Did not run", "Stopped",
/// "Inconclusive".
QString verdictWord(RunVerdict verdict);

} // namespace stowlark
