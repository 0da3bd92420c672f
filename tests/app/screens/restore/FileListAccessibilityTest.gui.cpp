#include "tests/app/screens/restore/FileListWalk.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Offscreen, Qt has no bridge to turn accessibility on: the list's interfaces are asked as a
// screen reader asks them, but no reset reaches them as an event. The atspi tier's twin of
// this test runs with the bridge on.
TEST(FileListAccessibilityTest, EveryCellOfEveryFolderOpenedAndLeftAnswers) {
    filelistwalk::walkFolders(300);
}

} // namespace
} // namespace stowlark
