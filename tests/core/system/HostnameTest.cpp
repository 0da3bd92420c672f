/*
 * Checks how Hostname::read turns the bytes a host-name call leaves in its buffer into a name, how
 * Hostname::current is kept, and how isValidUtf8 and repairedUtf8 agree. The read cases use fake
 * calls built by reporting, so the real host name plays no part there. A failed call or an empty
 * name falls back to "this computer", and invalid bytes are replaced.
 */
#include "core/system/Hostname.hpp"
#include "core/text/Utf8.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

// reporting is a host-name call that copies the given bytes, as many as fit, and succeeds.
Hostname::HostnameCall reporting(std::string name) {
    // The lambda holds its own copy of name, so the call outlives reporting's argument; it copies
    // at most length bytes and adds no zero of its own, so the 2000-byte name fills the whole
    // buffer.
    return [name](char* buffer, std::size_t length) {
        // Every read must offer a 1024-byte buffer; the case that cuts a long name at 1024 bytes
        // relies on that size.
        EXPECT_EQ(length, 1024u);
        std::memcpy(buffer, name.data(), std::min(name.size(), length));
        return 0;
    };
}

// The cases cover the fallbacks, a name cut at its first zero byte, a name cut at the buffer's end
// (2000 bytes give 1024), and invalid UTF-8 being repaired after the name is taken.
TEST(HostnameTest, ReadsTheNameOrFallsBack) {
    struct Case {
        const char* label;
        Hostname::HostnameCall call;
        std::string expected;
    } cases[] = {
        {"plain name kept with its domain", reporting("build-01.example.org"),
         "build-01.example.org"},
        {"blanks are not trimmed", reporting(" mac mini "), " mac mini "},
        {"call fails", [](char*, std::size_t) { return -1; }, "this computer"},
        {"empty name", reporting(""), "this computer"},
        {"bytes after the first zero are dropped", reporting(std::string("ab\0cd", 5)), "ab"},
        {"long name cut at 1024 bytes", reporting(std::string(2000, 'h')), std::string(1024, 'h')},
        {"valid UTF-8 kept", reporting("B\xC3\xBCro"), "B\xC3\xBCro"},
        {"invalid byte replaced",
         reporting("ab\xFF"
                   "cd"),
         "ab\xEF\xBF\xBD"
         "cd"},
        {"cut sequence replaced", reporting("caf\xC3"), "caf\xEF\xBF\xBD"},
        {"overlong form replaced byte by byte", reporting("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Hostname::read(c.call), c.expected);
    }
}

TEST(HostnameTest, CurrentIsReadOnceAndNeverEmpty) {
    const std::string& first = Hostname::current();
    EXPECT_FALSE(first.empty());
    // current returns a reference; equal addresses show that the same stored string comes back on
    // each call rather than a new read.
    EXPECT_EQ(&Hostname::current(), &first);
    EXPECT_TRUE(isValidUtf8(first));
}

TEST(Utf8Test, ValidityFollowsTheUtf8Rules) {
    struct Case {
        const char* label;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "restic", true},
        {"four-byte sequence", "\xF0\x9F\x92\xBE", true},
        {"lone continuation byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut at the end", "\xE2\x82", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
        // A valid string must come back unchanged from repairedUtf8 and an invalid one changed, so
        // both functions agree on every case.
        EXPECT_EQ(repairedUtf8(c.bytes) == c.bytes, c.valid);
    }
}

} // namespace
} // namespace stowlark
