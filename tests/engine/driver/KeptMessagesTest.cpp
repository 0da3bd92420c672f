/*
 * Tests KeptMessages, which stores messages passed to keep and returns them in arrival order
 * through take, which also empties it. The cases show what it drops. It keeps only the newest
 * status and drops node and verbose status messages. It also drops scan-time item errors, repeated
 * items, and anything past its limits for plain lines and item errors.
 */
#include "engine/driver/KeptMessages.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Only the completion fraction is set, so each status differs from the others.
ResticMessage statusAt(double percent) {
    ResticStatus status;
    status.percentDone = percent;
    return ResticMessage::status(status);
}

TEST(KeptMessagesTest, KeepsTheNewestStatusWhereItArrived) {
    ResticItemError itemError;
    itemError.item = "/a";
    ResticSummary summary;
    summary.filesNew = 1;
    KeptMessages kept;
    for (const auto& message :
         {statusAt(0.1), ResticMessage::itemError(itemError), statusAt(0.2), statusAt(0.3),
          ResticMessage::node(
              {"a", "file", "/a", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
          ResticMessage::verboseStatus({}), ResticMessage::summary(summary),
          ResticMessage::exitError(3, "x"), ResticMessage::initialized("id", std::nullopt)}) {
        kept.keep(message);
    }
    // The newest status, 0.3, stands after the item error, where it arrived, not where the first
    // status stood. The node and verbose status messages are gone.
    EXPECT_EQ(kept.take(),
              (std::vector{ResticMessage::itemError(itemError), statusAt(0.3),
                           ResticMessage::summary(summary), ResticMessage::exitError(3, "x"),
                           ResticMessage::initialized("id", std::nullopt)}));
    // A second take finds nothing left.
    EXPECT_TRUE(kept.take().empty());
}

TEST(KeptMessagesTest, KeepsPlainLinesOnlyUpToTheirLimit) {
    const std::string line(1000, 'x');
    KeptMessages kept;
    // unrecognizedLimit counts bytes: twice the limit's worth of 1000-byte lines is sent, and only
    // as many whole lines as fit within it are kept.
    for (std::size_t i = 0; i < 2 * KeptMessages::unrecognizedLimit / line.size(); ++i) {
        kept.keep(ResticMessage::unrecognized("", line));
    }
    // Other kinds of message are still kept after the limit is reached.
    kept.keep(ResticMessage::exitError(1, "after the limit"));
    const auto messages = kept.take();
    EXPECT_EQ(messages.size(), KeptMessages::unrecognizedLimit / line.size() + 1);
    EXPECT_EQ(messages.back(), ResticMessage::exitError(1, "after the limit"));
}

// Each item is reported as restic reports an unreadable file, by its scan and again by its
// archiver: only the archiver's reports are kept or counted, and an item's once.
TEST(KeptMessagesTest, KeepsTheFirstItemErrorsAndCountsTheRest) {
    KeptMessages kept;
    const auto itemError = [](std::size_t n, const char* during = "archival") {
        ResticItemError error;
        error.during = during;
        error.item = "/f" + std::to_string(n);
        return ResticMessage::itemError(error);
    };
    // For each n, the scan report is dropped, the archival report for /f<n> is new, and the one
    // for /f<n/2> repeats an item already seen. So the limit plus five distinct items arrive.
    for (std::size_t n = 0; n < KeptMessages::itemErrorLimit + 5; ++n) {
        kept.keep(itemError(n, "scan"));
        kept.keep(itemError(n));
        kept.keep(itemError(n / 2));
    }
    kept.keep(ResticMessage::exitError(3, "after the limit"));
    // The five items past the limit are counted, not kept.
    EXPECT_EQ(kept.unkeptItemErrors(), 5);
    const auto messages = kept.take();
    ASSERT_EQ(messages.size(), KeptMessages::itemErrorLimit + 1);
    EXPECT_EQ(messages.front(), itemError(0));
    EXPECT_EQ(messages[KeptMessages::itemErrorLimit - 1],
              itemError(KeptMessages::itemErrorLimit - 1));
    EXPECT_EQ(messages.back(), ResticMessage::exitError(3, "after the limit"));
    // take also resets the count.
    EXPECT_EQ(kept.unkeptItemErrors(), 0);
}

} // namespace
} // namespace stowlark
