/*
 * Checks that prettyName reads PRETTY_NAME from os-release text by shell quoting rules, falling
 * back to "Linux" when the key is missing, empty or only a prefix of a longer key. It also checks
 * that describe joins that name to the kernel release, and that current() ends with the running
 * kernel's release from uname.
 */
#include "platform/system/OperatingSystemVersion.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace stowlark {
namespace {

TEST(OperatingSystemVersionTest, ReadsThePrettyNameAsAShellWould) {
    struct Case {
        const char* label;
        std::string osRelease;
        std::string expected;
    } cases[] = {
        {"double quotes",
         "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes keep backslashes", "PRETTY_NAME='A \\\"B\\\"'", "A \\\"B\\\""},
        {"unquoted", "PRETTY_NAME=Arch", "Arch"},
        {"escapes inside double quotes", "PRETTY_NAME=\"Say \\\"hi\\\" \\$5 \\\\ \\n\"",
         "Say \"hi\" $5 \\ \\n"},
        {"carriage return at the line's end", "PRETTY_NAME=\"Fedora 40\"\r\n", "Fedora 40"},
        {"the last assignment wins", "PRETTY_NAME=\"Old\"\nPRETTY_NAME=\"New\"", "New"},
        {"a longer key is another entry", "PRETTY_NAME_X=\"No\"\nNAME=Other", "Linux"},
        {"missing", "NAME=Debian\n", "Linux"},
        {"empty", "PRETTY_NAME=\"\"", "Linux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(OperatingSystemVersion::prettyName(c.osRelease), c.expected);
    }
}

TEST(OperatingSystemVersionTest, SentenceNamesTheSystemAndTheKernel) {
    EXPECT_EQ(OperatingSystemVersion::describe("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"",
                                               "6.1.0-18-amd64"),
              "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
    // With no os-release text, or text without PRETTY_NAME, the name falls back to Linux and the
    // sentence keeps only the kernel part.
    EXPECT_EQ(OperatingSystemVersion::describe(std::nullopt, "6.1.0"), "Linux 6.1.0");
    EXPECT_EQ(OperatingSystemVersion::describe("NAME=x", "6.1.0"), "Linux 6.1.0");
    // An empty kernel release leaves only the system's name, with no separating comma.
    EXPECT_EQ(OperatingSystemVersion::describe("PRETTY_NAME=Arch", ""), "Arch");

    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // Only the ending is compared: the name in front depends on the machine running the test.
    EXPECT_TRUE(OperatingSystemVersion::current().ends_with(std::string(" ") + names.release))
        << OperatingSystemVersion::current();
}

} // namespace
} // namespace stowlark
