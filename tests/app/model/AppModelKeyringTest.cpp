#include "app/model/AppModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "core/history/HistoryStore.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/LockableKeyring.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <algorithm>
#include <chrono>

namespace stowlark::test {
namespace {

using AppModelKeyringTest = ModelFixture;

// With the login keyring locked and the user saying no to each prompt, only a run that needs
// the password asks to unlock it, once, whatever reads follow: an hour of refreshes (each
// with the engine's access probe, as the application runs outside a sandbox) and ticks asks
// for nothing else, a scheduled run that was told no waits without asking again, and each
// press of a button is one run and one prompt, ended at once with the user's no.
TEST_F(AppModelKeyringTest, ALockedKeyringIsAskedOnlyOnceByEachRunThatNeedsThePassword) {
    const auto server = folderDestination("Home server", folder / "server");
    const auto attic = folderDestination("Attic", folder / "attic");
    configure({server, attic}, {sourceSet("Documents", {server.id, attic.id})});
    {
        // Both were backed up before, so backups, checks and restore tests all come due.
        HistoryStore history(support / "history.sqlite");
        for (const auto& each : {server, attic}) {
            const auto before = clock->now() - std::chrono::hours(30);
            history.record(HistoryBuilder::run(each.id, RunKind::backup, RunOutcome::succeeded,
                                               before, before));
        }
    }
    const auto keyring = std::make_shared<LockableKeyring>(credentials);
    keyring->locked = true;
    auto settings = options();
    settings.credentials = keyring;
    const auto model = makeModel(settings);
    // runsTold counts the runs that met the locked keyring and recorded it.
    const auto runsTold = [&] {
        const auto runs = model->history().recentRuns(1000, std::nullopt);
        return static_cast<int>(std::ranges::count_if(
            runs, [](const RunRecord& run) { return run.errorCode == "keyring_unavailable"; }));
    };

    processEvents();
    ASSERT_TRUE(settle(*model));
    for (int second = 30; second < 3600; second += 30) {
        clock->advance(30);
        model->refresh();
        model->runScheduledWork();
        ASSERT_TRUE(settle(*model));
    }
    EXPECT_GE(runsTold(), 2) << "each destination's due backup ran and asked";
    EXPECT_EQ(keyring->prompts, runsTold());
    EXPECT_EQ(keyring->prompts, 2) << "a run that was told no waits without asking again";

    const auto notUnlocked = StowlarkError::keyringNotUnlocked({});
    for (const auto& each : {server, attic}) {
        const std::function<void()> presses[] = {
            [&] { model->backUpNow(each); },
            [&] { model->startCheck(each, false); },
            [&] { model->startDrill(each); },
        };
        for (const auto& press : presses) {
            const int before = keyring->prompts;
            press();
            ASSERT_TRUE(settle(*model));
            EXPECT_EQ(keyring->prompts, before + 1);
        }
        const auto outcome = model->state().lastOutcome.find(each.id);
        ASSERT_NE(outcome, model->state().lastOutcome.end());
        EXPECT_EQ(outcome->second.sentence, notUnlocked.plainEnglishMessage());
    }
    // Every prompt belonged to a run, and no run asked twice.
    EXPECT_EQ(keyring->prompts, runsTold());
}

// With the keyring locked and every prompt dismissed, the Restore section asks once, when the
// user opens it; its window then closed (which only hides it), each backup that ends into the
// destination it shows, and each refresh, lists the versions again without asking: one prompt
// for each run, and one for the opening.
TEST_F(AppModelKeyringTest, TheRestoreSectionAsksOnlyWhenTheUserOpensIt) {
    const auto server = folderDestination("Home server", folder / "server");
    const auto attic = folderDestination("Attic", folder / "attic");
    configure({server, attic}, {sourceSet("Documents", {server.id, attic.id})});
    const auto keyring = std::make_shared<LockableKeyring>(credentials);
    keyring->locked = true;
    auto settings = options();
    settings.credentials = keyring;
    const auto model = makeModel(settings);
    const auto runsTold = [&] {
        const auto runs = model->history().recentRuns(1000, std::nullopt);
        return static_cast<int>(std::ranges::count_if(
            runs, [](const RunRecord& run) { return run.errorCode == "keyring_unavailable"; }));
    };
    processEvents();
    ASSERT_TRUE(settle(*model));
    const int beforeOpening = keyring->prompts;

    SnapshotsView restore(*model);
    restore.show();
    const auto listed = [&] {
        return waitFor([&] { return !restore.browser().isLoading(); }, std::chrono::minutes(2));
    };
    ASSERT_TRUE(listed());
    EXPECT_EQ(keyring->prompts, beforeOpening + 1) << "opening the section is the user's request";
    ASSERT_EQ(restore.browser().selectedRepository(*model)->id, server.id);
    restore.hide();

    for (int round = 0; round < 2; ++round) {
        for (const auto& each : {server, attic}) {
            SCOPED_TRACE(each.name);
            const int before = keyring->prompts;
            model->backUpNow(each);
            ASSERT_TRUE(settle(*model));
            ASSERT_TRUE(listed());
            EXPECT_EQ(keyring->prompts, before + 1) << "one run, one prompt";
        }
        model->requestRefresh();
        ASSERT_TRUE(settle(*model));
        ASSERT_TRUE(listed());
    }
    EXPECT_EQ(keyring->prompts, runsTold() + 1);
}

} // namespace
} // namespace stowlark::test
