/*
 * Checks both directions of Exec quoting: desktopExecValue writes arguments as one Exec value, and
 * desktopExecArguments reads a value back into arguments, or into nullopt where the value breaks
 * the desktop entry rules.
 */
#include "app/model/DesktopExec.hpp"

#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using Arguments = std::vector<std::string>;

TEST(DesktopExecTest, WhatIsWrittenReadsBackAsTheSameArguments) {
    // Spaces, quotes, backticks, dollars, backslashes, percent signs and tabs must each survive a
    // write and a read.
    for (const auto& arguments : {
             Arguments{"/usr/bin/stowlark"},
             Arguments{"/opt/my apps/bin/stowlark", "--login"},
             Arguments{R"(/opt/"quoted" `tick` $HOME \back/100%/stowlark)"},
             Arguments{"/opt/tab\there/stowlark", "two words"},
         }) {
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(desktopExecArguments(desktopExecValue(arguments)), arguments);
    }
}

TEST(DesktopExecTest, AValueIsReadAsTheDesktopReadsIt) {
    struct Case {
        const char* value;
        std::optional<Arguments> arguments;
    };
    for (const auto& c : {
             Case{R"(/usr/bin/stowlark --login)", Arguments{"/usr/bin/stowlark", "--login"}},
             Case{R"(  "/opt/a b/stowlark"   --login  )",
                  Arguments{"/opt/a b/stowlark", "--login"}},
             Case{R"(/opt/a\sb/stowlark)", Arguments{"/opt/a", "b/stowlark"}},
             Case{R"("/opt/a\sb/stowlark")", Arguments{"/opt/a b/stowlark"}},
             Case{R"("/opt/\\$x/stowlark")", Arguments{"/opt/$x/stowlark"}},
             Case{R"("/opt/\\\\x/stowlark")", Arguments{R"(/opt/\x/stowlark)"}},
             Case{R"("/opt/100%%/stowlark")", Arguments{"/opt/100%/stowlark"}},
             Case{"", Arguments{}},
             Case{R"("/opt/open)", std::nullopt},
             Case{R"("/opt/a"b)", std::nullopt},
             Case{R"(/opt/a$b)", std::nullopt},
             Case{R"(/opt/stowlark %U)", std::nullopt},
             Case{R"("/opt/\\x")", std::nullopt},
             Case{R"(/opt/\q)", std::nullopt},
             Case{R"(/opt/stowlark\)", std::nullopt},
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(desktopExecArguments(c.value), c.arguments);
    }
}

} // namespace
} // namespace stowlark::test
