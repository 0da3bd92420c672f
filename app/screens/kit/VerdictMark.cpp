/*
 * Turns a run verdict into the symbol and adaptive colour a list draws beside the run, and into
 * its word for people. Passed and failed take the caller's own symbols with the healthy and failed
 * tints. The other verdicts fall through to one shared neutral symbol in grey.
 */
#include "app/screens/kit/VerdictMark.hpp"

#include "app/screens/kit/HealthTint.hpp"

namespace stowlark {

QString neutralVerdictSymbol() {
    return QStringLiteral("slash.circle");
}

VerdictMark verdictMark(RunVerdict verdict, const QString& passedSymbol,
                        const QString& failedSymbol) {
    // Grey holds 3:1 against the card in both appearances, like the other marks.
    static const AdaptiveColor neutral =
        Palette::adaptive(QColor(107, 112, 120), QColor(158, 163, 173));
    switch (verdict) {
    case RunVerdict::passed:
        return {passedSymbol, tint(HealthState::healthy)};
    case RunVerdict::failed:
        return {failedSymbol, tint(HealthState::failed)};
    case RunVerdict::notRun:
    case RunVerdict::stopped:
    case RunVerdict::inconclusive:
    case RunVerdict::interrupted:
        break;
    }
    // Reached by every case that breaks out of the switch above.
    return {neutralVerdictSymbol(), neutral};
}

QString verdictWord(RunVerdict verdict) {
    const std::string_view word = displayName(verdict);
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}

} // namespace stowlark
