/*
 * Compares typed text with the confirmation phrase: both are decoded from UTF-8, only the typed
 * side is trimmed, and each is lower-cased in the root locale and composed to NFC before an exact
 * comparison.
 */
#include "setup/password/ConfirmationPhrase.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace stowlark::ConfirmationPhrase {

namespace {

icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    // Moves by whole code points; text of only white space leaves start at end and yields an empty
    // string.
    while (start < end && u_isUWhiteSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

/// comparable is the lower-cased text in its composed form; the root locale keeps the
/// user's language (Turkish dotless i) out of the comparison.
icu::UnicodeString comparable(icu::UnicodeString text) {
    text.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    // When NFC is unavailable or fails, the lower-cased text is compared without normalizing.
    if (U_FAILURE(status)) {
        return text;
    }
    auto normalized = nfc->normalize(text, status);
    return U_FAILURE(status) ? text : normalized;
}

} // namespace

bool matches(std::string_view typed) {
    const auto typedText =
        trimmed(icu::UnicodeString::fromUTF8(icu::StringPiece(typed.data(), typed.size())));
    const auto phrase = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    return comparable(typedText) == comparable(phrase);
}

} // namespace stowlark::ConfirmationPhrase
