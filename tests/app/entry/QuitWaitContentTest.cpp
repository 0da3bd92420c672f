/*
 * Checks the text QuitWaitContent::make builds for the window shown while quitting waits for work.
 * The title and heading are fixed. The lines name each destination whose run is being stopped, in
 * the order the destinations are listed, and add a line for any other running work.
 */
#include "app/entry/QuitWaitContent.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Each destination gets a fresh random identifier, so the three never share one and the activity
// map can key each by its own id.
Repository destination(const std::string& name) {
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = name;
    return repository;
}

TEST(QuitWaitContentTest, TellsEachRunBeingStoppedInTheDestinationsOrderAndAnyOtherWork) {
    const std::vector repositories{destination("Disk"), destination("Server"),
                                   destination("Archive")};
    // std::tie yields references into repositories, which lives for the whole test, so the three
    // names stay valid through the loop.
    const auto& [disk, server, archive] =
        std::tie(repositories[0].id, repositories[1].id, repositories[2].id);
    using Activity = std::unordered_map<RepositoryID, RepositoryActivity>;
    // The map lists Server before Disk, yet Disk's line comes first: lines follow the
    // destinations' order. Two threads for two runs add no other-work line. Three threads for one
    // run add "other work". One thread with no run gives the line for work in progress.
    const struct {
        const char* label;
        Activity activity;
        int runningThreads;
        QStringList lines;
    } cases[] = {
        {"a backup and a check",
         {{server, RepositoryActivity::checking(true)}, {disk, RepositoryActivity::backingUp()}},
         2,
         {"Stopping the backup to “Disk”…", "Stopping the check of “Server”…"}},
        {"a restore test and other work",
         {{archive, RepositoryActivity::testingRestore()}},
         3,
         {"Stopping the restore test of “Archive”…", "Waiting for other work to end…"}},
        {"other work alone", {}, 1, {"Waiting for the work in progress to end…"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto content = QuitWaitContent::make(repositories, c.activity, c.runningThreads);
        EXPECT_EQ(content.title, "Quitting Stowlark");
        EXPECT_EQ(content.heading, "Stowlark quits once its work has stopped.");
        EXPECT_EQ(content.lines, c.lines);
    }
}

} // namespace
} // namespace stowlark
