#include "setup/crash/CallStack.hpp"

#include <gtest/gtest.h>
#include <string>

namespace stowlark {
namespace {

TEST(CallStackTest, CapturesOneSymbolLinePerFrameInnermostFirst) {
    CallStack stack;
    const std::string first(stack.capture());
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first.ends_with("\n"));
    // The capture itself, in the framework's library, comes before the test that called it
    // (AddressSanitizer adds its own frame first).
    const auto capture = first.find("libStowlarkKit.so.0(_ZN8stowlark9CallStack7captureEv+");
    EXPECT_LT(capture, first.find("_ZN7testing")) << first;

    // A second capture starts afresh rather than after the first.
    const std::string second(stack.capture());
    EXPECT_EQ(second.find("_ZN8stowlark9CallStack7captureEv"),
              first.find("_ZN8stowlark9CallStack7captureEv"));
}

} // namespace
} // namespace stowlark
