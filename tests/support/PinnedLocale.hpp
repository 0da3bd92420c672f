#pragma once

#include <locale>
#include <memory>
#include <stdexcept>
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

/// GermanLocale makes German (grouping "." and decimal ",") the process's C and C++ locale
/// while it lives, where such a locale is installed, so that a test can show that numbers
/// ignore the process locale.
class GermanLocale {
public:
    GermanLocale() : previous_(std::locale()) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            try {
                std::locale::global(std::locale(name));
                active_ = true;
                return;
            } catch (const std::runtime_error&) {
            }
        }
    }
    ~GermanLocale() { std::locale::global(previous_); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    bool active() const { return active_; }

private:
    std::locale previous_;
    bool active_ = false;
};

} // namespace stowlark::test
