#pragma once

#include <memory>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace stowlark::test {

/// PinnedLocale sets ICU's default locale and time zone while it lives, so that formatted
/// dates are known, and puts the earlier ones back.
class PinnedLocale {
public:
    explicit PinnedLocale(const char* locale = "en_US", const char* zone = "UTC")
        : savedLocale_(icu::Locale::getDefault()), savedZone_(icu::TimeZone::createDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~PinnedLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
        icu::TimeZone::setDefault(*savedZone_);
    }
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;

private:
    icu::Locale savedLocale_;
    std::unique_ptr<icu::TimeZone> savedZone_;
};

} // namespace stowlark::test
