#include "app/screens/destinations/DestinationDetail.hpp"

#include "app/screens/destinations/DestinationsScreen.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/Drawing.hpp"

#include <QApplication>
#include <QPushButton>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

class DestinationDetailResticTest : public ModelFixture {
protected:
    Repository destination = folderDestination("Local", folder / "repo");

    void SetUp() override {
        writeFile(folder / "source/notes.txt", "what must not be lost\n");
        writeFile(folder / "source/deeper/list.txt", pseudoRandomBytes(4096, 7));
        // Backed up only when asked, so that the first scheduling tick starts nothing.
        auto set = sourceSet("Documents", {destination.id}, BackupSchedule::manual());
        set.paths = {(folder / "source").string()};
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
        ResticDriver driver(resticExecutable, folder / "cache");
        driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        configure({destination}, {set});
    }

    static QPushButton* button(const QWidget& screen, const char* name) {
        return screen.findChild<QPushButton*>(QLatin1String(name));
    }
};

// The card's three actions run the real work on the real repository, and each ends with the
// card idle again; the check and the test show how they went.
TEST_F(DestinationDetailResticTest, BackUpCheckAndTestRunFromTheCard) {
    const auto model = makeModel();
    DestinationsScreen screen(*model, {});
    screen.resize(760, 900);
    screen.show();
    drawn();

    button(screen, "destination.backUp")->click();
    drawn();
    EXPECT_NE(button(screen, "destination.stop"), nullptr);
    ASSERT_TRUE(settle(*model));
    drawn();
    EXPECT_EQ(button(screen, "destination.stop"), nullptr);
    const auto runs = model->history().recentRuns(10, destination.id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::succeeded);

    for (const char* action : {"destination.check", "destination.drill"}) {
        SCOPED_TRACE(action);
        button(screen, action)->click();
        drawn();
        EXPECT_FALSE(button(screen, "destination.backUp")->isEnabled());
        ASSERT_TRUE(settle(*model));
        drawn();
        EXPECT_TRUE(button(screen, "destination.backUp")->isEnabled());
        const auto row = screen.findChild<DestinationActivityRow*>()->content();
        EXPECT_EQ(row.kind, ActivityRowContent::Kind::outcome);
        ASSERT_TRUE(model->state().lastOutcome.contains(destination.id));
        EXPECT_TRUE(model->state().lastOutcome.at(destination.id).passed)
            << model->state().lastOutcome.at(destination.id).sentence;
    }
}

} // namespace
} // namespace stowlark::test
