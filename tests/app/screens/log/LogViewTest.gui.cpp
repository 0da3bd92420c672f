#include "app/screens/log/LogView.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QComboBox>
#include <QPointer>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;

class LogViewTest : public test::ModelFixture {
protected:
    test::PinnedLocale locale_{"en_US", "UTC"};
    test::FakeFileDialogs dialogs_;

    /// recordLines writes one line of each level, a minute apart, the error newest.
    void recordLines() {
        std::filesystem::create_directories(support);
        HistoryStore history(support / "history.sqlite");
        int minutes = 4;
        for (const LogLevel level : allLogLevels) {
            history.record(HistoryBuilder::logEntry(level, start - std::chrono::minutes(minutes--),
                                                    std::string(rawValue(level)) + " line"));
        }
    }

    static std::vector<std::string> messages(const LogView& view) {
        std::vector<std::string> shown;
        for (const LogEntry& entry : view.entries()) {
            shown.push_back(entry.message);
        }
        return shown;
    }

    static void choose(LogView& view, const QString& label) {
        QComboBox* picker = view.levelPicker();
        const int index = picker->findText(label);
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
};

TEST_F(LogViewTest, TheLevelPickerFiltersTheLinesNewestFirst) {
    recordLines();
    const auto model = makeModel();
    EXPECT_TRUE(test::writeScreenshots("log", [&] {
        auto* view = new LogView(*model, dialogs_);
        view->resize(800, 500);
        return view;
    }));
    LogView view(*model, dialogs_);
    view.resize(800, 500);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.levelPicker()->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(view.levelPicker()->accessibleName(), QStringLiteral("Log detail level"));
    EXPECT_THAT(messages(view), testing::IsSupersetOf({"error line", "warning line", "info line"}));
    EXPECT_THAT(messages(view), testing::Not(testing::Contains("debug line")));
    EXPECT_EQ(messages(view).front(), "error line");

    choose(view, QStringLiteral("Errors only"));
    EXPECT_THAT(messages(view), testing::ElementsAre("error line"));
    auto* level = view.findChild<QLabel*>(QStringLiteral("level"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->text(), QStringLiteral("ERROR"));

    choose(view, QStringLiteral("Everything"));
    EXPECT_THAT(messages(view), testing::Contains("debug line"));
}

TEST_F(LogViewTest, AtMostTheNewest1000LinesAreListedAndAModelChangeReloadsThem) {
    std::filesystem::create_directories(support);
    {
        HistoryStore history(support / "history.sqlite");
        for (int index = 0; index < 1005; ++index) {
            history.record(HistoryBuilder::logEntry(LogLevel::info,
                                                    start - std::chrono::seconds(2000 - index),
                                                    "line " + std::to_string(index)));
        }
    }
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    choose(view, QStringLiteral("Warnings and errors"));
    const std::size_t before = view.entries().size();
    model->history().record(HistoryBuilder::logEntry(LogLevel::warning, start, "a new warning"));
    model->refresh();
    EXPECT_TRUE(test::waitFor([&] { return view.entries().size() == before + 1; }));
    EXPECT_EQ(view.entries().front().message, "a new warning");
    EXPECT_EQ(view.minimumLevel(), LogLevel::warning) << "the chosen level stays";

    choose(view, QStringLiteral("Normal"));
    ASSERT_EQ(view.entries().size(), 1000U);
    EXPECT_EQ(view.entries()[1].message, "line 1004");
}

TEST_F(LogViewTest, ExportWritesTheRedactedReportOfEveryLevelForItsOwner) {
    recordLines();
    const auto destination = folderDestination("Home disk", folder / "a secret place");
    configure({destination}, {});
    {
        HistoryStore history(support / "history.sqlite");
        history.record(HistoryBuilder::logEntry(
            LogLevel::debug, start, "Read " + (folder / "a secret place/notes.txt").string()));
    }
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    choose(view, QStringLiteral("Errors only"));

    dialogs_.saveFile = std::nullopt;
    view.exportDiagnostics();
    ASSERT_EQ(dialogs_.proposedNames.size(), 1U);
    EXPECT_EQ(dialogs_.proposedNames[0], QStringLiteral("Stowlark diagnostics.txt"));
    EXPECT_EQ(view.exportMessage(), std::nullopt);

    const auto file = folder / "diagnostics.txt";
    dialogs_.saveFile = QString::fromStdString((file).string());
    view.exportDiagnostics();
    EXPECT_EQ(view.exportMessage(), QStringLiteral("Saved to diagnostics.txt."));
    EXPECT_THAT(test::shownTexts(view),
                testing::Contains(QStringLiteral("Saved to diagnostics.txt.")));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    const std::string report = test::readFile(file);
    EXPECT_THAT(report, testing::HasSubstr("debug line")) << "every level, whatever is shown";
    EXPECT_THAT(report, testing::HasSubstr("info line"));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr("secret")));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr(folder.path().string())));

    dialogs_.saveFile =
        QString::fromStdString((folder / "no such folder" / "diagnostics.txt").string());
    view.exportDiagnostics();
    EXPECT_EQ(view.exportMessage(), QStringLiteral("Could not save the file."));
}

TEST_F(LogViewTest, WithoutDestinationsTheReportSaysNoneForChecksAndDrills) {
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    dialogs_.saveFile = QString::fromStdString((folder / "diagnostics.txt").string());
    view.exportDiagnostics();
    EXPECT_THAT(test::readFile(folder / "diagnostics.txt"), testing::HasSubstr("(none)"));
}

TEST_F(LogViewTest, ExportStillWritesWhenTheScreenGoesDuringTheDialog) {
    // Switching sections in the save dialog's own event loop deletes this screen.
    recordLines();
    const auto model = makeModel();
    auto* view = new LogView(*model, dialogs_);
    const QPointer<LogView> watched = view;
    dialogs_.saveFile = QString::fromStdString((folder / "diagnostics.txt").string());
    dialogs_.whileShown = [&] { delete view; };
    view->exportDiagnostics();
    EXPECT_TRUE(watched.isNull());
    EXPECT_THAT(test::readFile(folder / "diagnostics.txt"), testing::HasSubstr("error line"));
}

} // namespace
} // namespace stowlark
