#include "app/screens/proof/HealthView.hpp"

#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/VerdictMark.hpp"
#include "app/screens/proof/ProofEntriesList.hpp"
#include "app/screens/proof/ProofEntriesModel.hpp"
#include "app/screens/status/TimelineSection.hpp"
#include "proof/drills/RestoreDrill.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PdfReading.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/PageRendering.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gmock/gmock.h>
#include <iostream>
#include <regex>
#include <sys/stat.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;
using testing::HasSubstr;

class HealthViewTest : public test::ModelFixture {
protected:
    test::PinnedLocale locale_{"en_US", "UTC"};
    test::FakeFileDialogs dialogs_;

    void TearDown() override { QApplication::setPalette(test::lightPalette()); }

    /// destinations configures the named destinations; the first has a backup, a check and a
    /// drill on record, the others nothing.
    std::vector<Repository> destinations(const std::vector<std::string>& names) {
        std::vector<Repository> repositories;
        for (const std::string& name : names) {
            std::filesystem::create_directories(folder / name);
            repositories.push_back(folderDestination(name, folder / name));
        }
        configure(repositories, {});
        HistoryStore history(support / "history.sqlite");
        auto run = HistoryBuilder::run(repositories[0].id, RunKind::backup, RunOutcome::succeeded,
                                       start - 3h, start - 2h);
        run.filesNew = 4;
        run.bytesAdded = 3'000'000;
        history.record(run);
        history.record(
            HistoryBuilder::check(repositories[0].id, RunKind::structureCheck, start - 1h));
        history.record(HistoryBuilder::drill(repositories[0].id, start - 30min, false));
        return repositories;
    }

    /// recordHourly records, an hour apart back from four hours before the start, so many
    /// backups, checks and drills of the destination: three entries for each hour.
    void recordHourly(const RepositoryID& id, int hours) {
        HistoryStore history(support / "history.sqlite");
        for (int index = 0; index < hours; ++index) {
            const Date at = start - std::chrono::hours(4 + index);
            history.record(
                HistoryBuilder::run(id, RunKind::backup, RunOutcome::succeeded, at - 5min, at));
            history.record(HistoryBuilder::check(id, RunKind::dataCheck, at));
            history.record(HistoryBuilder::drill(id, at));
        }
    }

    /// toggleAccessibly checks the button through the action a screen reader offers for a
    /// checkable button, which toggles it without a click.
    static void toggleAccessibly(QAbstractButton* button) {
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface(button)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::toggleAction());
    }

    static std::vector<std::string> entrySentences(HealthView& view) {
        std::vector<std::string> sentences;
        // The page a change replaced lingers until the event loop deletes it: look at the shown
        // one.
        // The entries are read as a screen reader reads them: the list's items.
        auto* list = view.content()->findChild<ProofEntriesList*>();
        if (list == nullptr) {
            return sentences;
        }
        QAccessibleInterface* items = QAccessible::queryAccessibleInterface(list);
        for (int index = 0; index < items->childCount(); ++index) {
            const QString label = items->child(index)->text(QAccessible::Name);
            for (const auto verdict : {RunVerdict::passed, RunVerdict::failed, RunVerdict::notRun,
                                       RunVerdict::stopped, RunVerdict::inconclusive}) {
                if (label.startsWith(verdictWord(verdict) + QStringLiteral(". "))) {
                    sentences.push_back(label.toStdString());
                }
            }
        }
        return sentences;
    }

    /// listLaidOut is whether the list of what has been checked, the page's last part, is laid
    /// out whole: its last row is as tall as it is and inside the list, or the sentence that
    /// stands for an empty list as tall as its lines. Both are laid out a turn after they are
    /// filled.
    static bool listLaidOut(HealthView& view) {
        for (auto* label : view.content()->findChildren<QLabel*>()) {
            if (label->isVisible() && saysNothingChecked({label->text()}) &&
                label->height() < label->heightForWidth(label->width())) {
                return false;
            }
        }
        auto* list = view.content()->findChild<ProofEntriesList*>();
        if (list == nullptr || list->isHidden() || list->model()->rowCount() == 0) {
            return true;
        }
        const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
        return last.height() > 0 && last.bottom() <= list->viewport()->rect().bottom();
    }

    /// settled waits until the view's page is complete and laid out, for a screenshot.
    static void settled(QWidget* window) {
        auto* view = qobject_cast<HealthView*>(window);
        ASSERT_TRUE(test::waitForSignal(view, &HealthView::pageDrawn,
                                        [&] { return view->pageComplete(); }));
        ASSERT_TRUE(test::waitFor([&] { return listLaidOut(*view); }));
    }

    /// complete waits until the view's page is complete: made, or showing a change whole.
    static void complete(HealthView& view) {
        ASSERT_TRUE(test::waitForSignal(&view, &HealthView::pageDrawn,
                                        [&] { return view.pageComplete(); }));
    }

    /// screenshotted writes the screenshots of the page that the model makes, 800 pixels wide,
    /// with the destination shown, then shows such a page and answers it.
    std::unique_ptr<HealthView> screenshotted(AppModel& model, const char* name,
                                              const RepositoryID& shownDestination) {
        const auto made = [&] {
            auto* view = new HealthView(model, dialogs_);
            view->resize(800, 700);
            view->select(shownDestination);
            return view;
        };
        EXPECT_TRUE(test::writeScreenshots(name, made, settled));
        std::unique_ptr<HealthView> view(made());
        shown(*view);
        return view;
    }

    /// shown shows the view and waits until its page is complete.
    static void shown(HealthView& view) {
        view.show();
        complete(view);
    }

    static QPushButton* button(HealthView& view, const char* name) {
        return view.content()->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    /// saysNothingChecked is whether the texts say that nothing has been checked, in any of
    /// the words the list has for when the first check runs.
    static bool saysNothingChecked(const QStringList& texts) {
        return std::ranges::any_of(texts, [](const QString& text) {
            return text.startsWith(QStringLiteral("Nothing has been checked yet."));
        });
    }
};

TEST_F(HealthViewTest, WithoutDestinationsOnlyTheEmptyStateShows) {
    const auto model = makeModel();
    HealthView view(*model, dialogs_);
    view.resize(800, 600);
    shown(view);
    auto* empty = qobject_cast<EmptyStateView*>(view.content());
    ASSERT_NE(empty, nullptr);
    EXPECT_THAT(test::shownTexts(*empty),
                testing::IsSupersetOf({QStringLiteral("Nothing to prove yet"),
                                       QStringLiteral("Once a backup has run, Stowlark starts "
                                                      "checking it and testing restores, and the "
                                                      "results appear here.")}));
    EXPECT_EQ(empty->actionButton(), nullptr);
    view.exportReport();
    EXPECT_TRUE(dialogs_.proposedNames.empty());
}

TEST_F(HealthViewTest, OneDestinationShowsItsHealthButtonsAndEntriesNewestFirst) {
    const auto repositories = destinations({"Home disk"});
    const auto model = makeModel();
    ASSERT_TRUE(model->state().assessments.contains(repositories[0].id));
    EXPECT_TRUE(test::writeScreenshots(
        "proof-one-destination",
        [&] {
            auto* view = new HealthView(*model, dialogs_);
            view->resize(800, 700);
            return view;
        },
        settled));
    HealthView view(*model, dialogs_);
    view.resize(800, 700);
    shown(view);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("destinationPicker")), nullptr);
    const auto& assessment = model->state().assessments.at(repositories[0].id);
    EXPECT_EQ(test::accessibleText(view.findChild<QWidget*>(QStringLiteral("healthHeadline"))),
              QString::fromUtf8(displayName(assessment.state).data()) + QStringLiteral(". ") +
                  QString::fromStdString(assessment.headline));
    EXPECT_THAT(
        entrySentences(view),
        testing::ElementsAre("Failed. Restore test Jan 15, 2027. 1 of 10 test files did not "
                             "come back correctly.",
                             testing::StartsWith("Passed. Integrity check Jan 15, 2027."),
                             "Passed. Backup Jan 15, 2027. 4 new and 2 changed files, 3 MB "
                             "added."));
    for (const char* name : {"checkBackup", "deepCheck", "testRestore", "exportReport"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(button(view, name), nullptr);
        EXPECT_TRUE(button(view, name)->isEnabled());
    }
    EXPECT_EQ(test::accessibleText(button(view, "exportReport"), QAccessible::Description),
              QStringLiteral("Saves a PDF of everything that has been verified"));
}

// A destination waiting for its folders, or for this computer's first backup, is promised no
// check before that backup: checks start only once one has been made.
TEST_F(HealthViewTest, NothingCheckedBeforeTheFirstBackupPromisesNoCheckBeforeIt) {
    auto repositories = destinations({"Home disk", "Travel disk", "Attic"});
    // Backed up only when asked, so that no backup runs while the page is looked at.
    const auto manual = BackupSchedule::manual();
    auto documents = sourceSet("Documents", {repositories[0].id, repositories[1].id}, manual);
    auto none = sourceSet("Nothing yet", {repositories[2].id}, manual);
    none.paths.clear();
    configure(repositories, {documents, none});
    const auto model = makeModel();
    ASSERT_TRUE(test::waitFor([&] { return model->state().historyRead; }));
    const struct Case {
        const Repository& shown;
        const char* screenshot;
        const char* sentence;
    } cases[] = {
        {repositories[1], "proof-first-backup",
         "Nothing has been checked yet. Waiting for this computer's first backup to “Travel "
         "disk”: the first check follows it."},
        {repositories[2], "proof-no-folders",
         "Nothing has been checked yet. No folder is chosen to back up into “Attic” yet: the "
         "first check follows this computer's first backup."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.name);
        const auto view = screenshotted(*model, c.screenshot, c.shown.id);
        const auto texts = test::shownTexts(*view->content());
        EXPECT_THAT(texts, testing::Contains(QString::fromUtf8(c.sentence)))
            << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("within a week")));
    }
}

// A backup of only files larger than a restore test takes stays at risk, and its card says
// why, with the size a test takes and what the user can do.
TEST_F(HealthViewTest, ABackupOfOnlyLargeFilesSaysWhatARestoreTestTakes) {
    const auto repositories = destinations({"Travel disk"});
    configure(repositories, {sourceSet("Films", {repositories[0].id}, BackupSchedule::manual())});
    {
        HistoryStore history(support / "history.sqlite");
        auto run = HistoryBuilder::run(repositories[0].id, RunKind::backup, RunOutcome::succeeded,
                                       start - 50min, start - 45min);
        run.filesNew = 3;
        history.record(run);
        // A test that passed since the fixture's failed one: the failure is no longer told.
        history.record(HistoryBuilder::drill(repositories[0].id, start - 20min));
        auto drill = HistoryBuilder::drill(repositories[0].id, start - 10min, false);
        drill.filesTested = 0;
        drill.filesMatched = 0;
        drill.filesMismatched = 0;
        drill.failureDetail = std::string(RestoreDrill::noEligibleFileDetail);
        history.record(drill);
    }
    const auto model = makeModel();
    const auto view = screenshotted(*model, "proof-large-files", repositories[0].id);
    const auto texts = test::shownTexts(*view->content());
    EXPECT_THAT(texts,
                testing::IsSupersetOf(
                    {QStringLiteral("At risk"),
                     QStringLiteral("Restore tests of “Travel disk” have nothing to test: a test "
                                    "takes files of up to 67.1 MB, and the latest backup holds "
                                    "only larger or empty files.")}))
        << texts.join(QStringLiteral(" | ")).toStdString();
}

// A check that could not read the destination, or was stopped, found no problem: its row has the
// neutral mark and says what happened, once, and the report prints it as such.
TEST_F(HealthViewTest, TheListAndTheReportTellPassedFailedAndNotRunApart) {
    std::filesystem::create_directories(folder / "Home disk");
    const auto destination = folderDestination("Home disk", folder / "Home disk");
    configure({destination}, {});
    {
        HistoryStore history(support / "history.sqlite");
        auto backup = HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::succeeded,
                                          start - 6h, start - 5h);
        backup.filesNew = 4;
        backup.bytesAdded = 3'000'000;
        history.record(backup);
        history.record(HistoryBuilder::check(destination.id, RunKind::structureCheck, start - 4h));
        history.record(HistoryBuilder::drill(destination.id, start - 3h, false));
        // Kept as the verification service keeps them: the error's sentence with its structural
        // description in brackets, which the screen and the report leave out.
        history.record(notRunRecord(RunKind::structureCheck, destination, start - 2h - 1min,
                                    start - 2h, StowlarkError::keyringUnavailable("locked")));
        history.record(notRunRecord(RunKind::dataCheck, destination, start - 1h - 5min, start - 1h,
                                    StowlarkError::canceled()));
    }
    const auto model = makeModel();
    EXPECT_TRUE(test::writeScreenshots(
        "proof-three-states",
        [&] {
            auto* view = new HealthView(*model, dialogs_);
            view->resize(800, 1000);
            return view;
        },
        settled));
    HealthView view(*model, dialogs_);
    view.resize(800, 1000);
    shown(view);
    const std::string keyring = "Stowlark could not read this destination's password from your "
                                "keyring, so the backup was not opened.";
    EXPECT_THAT(entrySentences(view),
                testing::ElementsAre("Stopped. Deep verification Jan 15, 2027.",
                                     "Did not run. Integrity check Jan 15, 2027. " + keyring,
                                     "Failed. Restore test Jan 15, 2027. 1 of 10 test files did "
                                     "not come back correctly.",
                                     "Passed. Integrity check Jan 15, 2027. No errors found.",
                                     "Passed. Backup Jan 15, 2027. 4 new and 2 changed files, 3 MB "
                                     "added."));
    // Only the problem found is red: the seals are the passed, the failed and the neutral mark.
    std::vector<QString> seals;
    auto* list = view.content()->findChild<ProofEntriesList*>();
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        seals.push_back(
            list->model()->index(row, 0).data(ProofEntriesModel::SymbolRole).toString());
    }
    EXPECT_THAT(seals, testing::ElementsAre("slash.circle", "slash.circle", "xmark.seal.fill",
                                            "checkmark.seal.fill", "checkmark.seal.fill"));
    // One list, read by its title, as tall as its rows at the page's width: none is cut off.
    QAccessibleInterface* items = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(items->role(), QAccessible::List);
    EXPECT_EQ(items->text(QAccessible::Name), QStringLiteral("What has been checked"));
    EXPECT_EQ(items->child(0)->role(), QAccessible::ListItem);
    // None is cut off once the list, the page's last part, is laid out.
    EXPECT_TRUE(test::waitFor([&] { return listLaidOut(view); }));

    const auto file = folder / "report.pdf";
    dialogs_.saveFile = QString::fromStdString(file.string());
    view.exportReport();
    ASSERT_EQ(view.exportMessage(), QStringLiteral("Saved to report.pdf."));
    const std::string pdf = test::readFile(file);
    std::string text;
    for (const auto& page : test::pdfPageTexts(std::vector<std::uint8_t>(pdf.begin(), pdf.end()))) {
        text += page;
    }
    std::cout << text;
    RecordProperty("report", text);
    // The lines as read, each wrapped line joined again, whatever the fonts' widths.
    const std::string lines = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    EXPECT_THAT(lines, HasSubstr("• STOPPED Deep verification Jan 15, 2027 was stopped. "));
    EXPECT_THAT(
        lines, HasSubstr("• NOT RUN Integrity check Jan 15, 2027 could not run. " + keyring + " "));
    EXPECT_THAT(lines, HasSubstr("• FAIL Restore test Jan 15, 2027 FAILED. "));
    EXPECT_THAT(lines, testing::Not(HasSubstr("[")));
}

TEST_F(HealthViewTest, TheListHoldsTheNewest30Runs24ChecksAnd24Drills) {
    const auto repositories = destinations({"Home disk"});
    recordHourly(repositories[0].id, 40);
    const auto model = makeModel();
    HealthView view(*model, dialogs_);
    view.resize(800, 700);
    shown(view);
    EXPECT_EQ(entrySentences(view).size(), 78);

    // A refresh of the model draws the page anew and keeps the reader's place in it.
    auto* scrollArea = qobject_cast<QScrollArea*>(view.content());
    ASSERT_NE(scrollArea, nullptr);
    QScrollBar* scrollBar = scrollArea->verticalScrollBar();
    ASSERT_TRUE(test::waitFor([&] { return scrollBar->maximum() > 600; }));
    scrollBar->setValue(600);
    ASSERT_TRUE(test::refreshAndWait(*model));
    EXPECT_TRUE(test::waitFor([&] { return scrollBar->value() == 600; }));
    EXPECT_EQ(entrySentences(view).size(), 78);
}

// Every entry is read from the keyboard, as the Log's are: the list is a Tab stop, each arrow
// tells the next row as the focus, the first once the focus comes, and the page scrolls each
// row into sight, down to the last of 78.
TEST_F(HealthViewTest, EveryEntryIsReadFromTheKeyboard) {
    const auto repositories = destinations({"Home disk"});
    recordHourly(repositories[0].id, 40);
    const auto model = makeModel();
    HealthView view(*model, dialogs_);
    view.resize(800, 700);
    shown(view);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(test::waitFor([&] { return listLaidOut(view); }));
    auto* list = view.content()->findChild<ProofEntriesList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
    auto* page = qobject_cast<QScrollArea*>(view.content());
    ASSERT_NE(page, nullptr);
    const auto sentences = entrySentences(view);
    ASSERT_EQ(sentences.size(), 78u);

    list->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* items = QAccessible::queryAccessibleInterface(list);
    std::vector<std::string> read;
    for (std::size_t row = 0; row < sentences.size(); ++row) {
        if (row > 0) {
            QTest::keyClick(list, Qt::Key_Down);
        }
        QAccessibleInterface* current = items->focusChild();
        ASSERT_NE(current, nullptr) << row;
        read.push_back(current->text(QAccessible::Name).toStdString());
        const QRect shown = list->visualRect(list->currentIndex());
        const QPoint top = list->viewport()->mapTo(page->viewport(), shown.topLeft());
        const QPoint bottom = list->viewport()->mapTo(page->viewport(), shown.bottomLeft());
        EXPECT_TRUE(page->viewport()->rect().contains(top) &&
                    page->viewport()->rect().contains(bottom))
            << "row " << row << " out of sight";
    }
    EXPECT_EQ(read, sentences);
}

TEST_F(HealthViewTest, TheScrollBarComesBeforeTheListOnlyOnAPageTheListWillMakeScroll) {
    // A page the list makes scroll narrows by the bar before the list comes, so the list is
    // laid out at one width only; a page that will not scroll never shows the bar on the way.
    struct Case {
        const char* name;
        int hoursOfEntries;
        int height;
        bool scrolls;
    };
    for (const Case& c : {Case{"78 entries", 40, 700, true}, Case{"3 entries", 0, 700, false},
                          Case{"78 entries in a tall window", 40, 6000, false}}) {
        SCOPED_TRACE(c.name);
        // A destination of its own: the history keeps the cases before.
        const auto repositories = destinations({c.name});
        recordHourly(repositories[0].id, c.hoursOfEntries);
        const auto model = makeModel();
        HealthView view(*model, dialogs_);
        view.resize(800, c.height);
        view.show();
        auto* scrollArea = qobject_cast<QScrollArea*>(view.content());
        ASSERT_NE(scrollArea, nullptr);
        QScrollBar* bar = scrollArea->verticalScrollBar();
        bool barShown = false;
        for (int turn = 0; !view.pageComplete(); ++turn) {
            ASSERT_LT(turn, 100) << "the page is never complete";
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (!c.scrolls) {
                EXPECT_FALSE(bar->isVisible()) << "at turn " << turn;
                continue;
            }
            EXPECT_FALSE(barShown && !bar->isVisible()) << "the bar went again at turn " << turn;
            barShown = barShown || bar->isVisible();
            auto* list = view.content()->findChild<ProofEntriesList*>();
            if (list != nullptr && list->isVisible()) {
                EXPECT_TRUE(bar->isVisible()) << "the list came first, at turn " << turn;
            }
        }
        ASSERT_TRUE(test::waitFor([&] { return listLaidOut(view); }));
        EXPECT_EQ(bar->isVisible(), c.scrolls);
        EXPECT_EQ(entrySentences(view).size(), c.hoursOfEntries > 0 ? 78U : 3U);
        if (c.scrolls) {
            // Once shown ahead, the bar is left to the page: room for it all hides it.
            view.resize(800, 6000);
            EXPECT_TRUE(test::waitFor([&] { return !bar->isVisible(); }));
        }
    }
}

TEST_F(HealthViewTest, ThePickerShowsTheChosenDestinationUntilItIsRemoved) {
    const auto repositories = destinations({"Home disk", "Office"});
    const auto model = makeModel();
    HealthView view(*model, dialogs_);
    view.resize(800, 700);
    shown(view);
    auto* picker = view.findChild<QWidget*>(QStringLiteral("destinationPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(test::accessibleText(picker), QStringLiteral("Destination"));
    const auto segments = picker->findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_FALSE(segments[0]->isChecked());
    EXPECT_FALSE(segments[1]->isChecked());
    EXPECT_EQ(entrySentences(view).size(), 3) << "the first destination is shown";

    segments[1]->click();
    complete(view);
    // No folder set lists "Office": it is kept for restoring, and checked only when asked.
    EXPECT_THAT(test::shownTexts(*view.content()),
                testing::Contains(QStringLiteral(
                    "Nothing has been checked yet. Stowlark checks on schedule only the backups "
                    "it backs up into. Press Check the backup to check this one.")));
    auto* office =
        view.findChild<QAbstractButton*>(QString::fromStdString(repositories[1].id.description()));
    EXPECT_TRUE(office->isChecked());

    ASSERT_EQ(model->removeRepository(repositories[1]), std::nullopt);
    EXPECT_TRUE(test::waitFor([&] { return entrySentences(view).size() == 3; }));
}

// A change of the model or of the destination shown changes the page in place: the reader keeps
// the control they are on (a page drawn anew moved the focus, and a screen reader read the
// whole card again), and the list shows the entries of the destination shown, never the last
// one's.
TEST_F(HealthViewTest, APickOrAChangeOfTheModelKeepsTheControlsAndShowsTheDestinationsOwnEntries) {
    const auto repositories = destinations({"Home disk", "Office"});
    {
        HistoryStore history(support / "history.sqlite");
        history.record(HistoryBuilder::check(repositories[1].id, RunKind::dataCheck, start - 5h));
    }
    const auto model = makeModel();
    HealthView view(*model, dialogs_);
    view.resize(800, 700);
    shown(view);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QPushButton* exporting = button(view, "exportReport");
    ASSERT_NE(exporting, nullptr);
    exporting->setFocus(Qt::TabFocusReason);
    const QPointer<ProofEntriesList> list = view.content()->findChild<ProofEntriesList*>();
    ASSERT_FALSE(list.isNull());
    const auto segment = [&](std::size_t index) {
        return view.findChild<QAbstractButton*>(
            QString::fromStdString(repositories[index].id.description()));
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::size_t shown;
    };
    const std::vector<Step> steps{
        {"Office picked", [&] { segment(1)->click(); }, 1},
        {"Home disk picked again", [&] { segment(0)->click(); }, 0},
        // A screen reader's toggle checks the button without a click: it picks as a click does.
        {"Office picked by a screen reader's toggle", [&] { toggleAccessibly(segment(1)); }, 1},
        {"Home disk picked by a screen reader's toggle", [&] { toggleAccessibly(segment(0)); }, 0},
        {"Office picked by the program", [&] { view.select(repositories[1].id); }, 1},
        {"a check of Office recorded and the model refreshed",
         [&] {
             HistoryStore(support / "history.sqlite")
                 .record(HistoryBuilder::check(repositories[1].id, RunKind::structureCheck,
                                               start - 10min));
             ASSERT_TRUE(test::refreshAndWait(*model));
         },
         1},
    };
    // Where the controls below the health card stand on the screen.
    const auto exportTop = [&] { return exporting->mapTo(&view, QPoint(0, 0)).y(); };
    // The card a change replaced lingers, hidden, until the event loop deletes it.
    const auto onScreen = [](auto* widget) { return widget->isVisible(); };
    const auto card = [&] {
        const auto cards = view.content()->findChildren<QWidget*>(QStringLiteral("healthCard"));
        const auto found = std::ranges::find_if(cards, onScreen);
        return found == cards.end() ? nullptr : *found;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int topBefore = exportTop();
        step.act();
        // The card is made anew and its timeline comes on a turn of its own. Until then the
        // card keeps its room: what lies below it does not move up and down again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_NE(card(), nullptr);
        if (card()->findChild<TimelineSection*>() == nullptr) {
            EXPECT_EQ(exportTop(), topBefore) << "before the timeline came";
        }
        std::vector<std::string> expected;
        for (const auto& entry : proofEntries(model->history(), repositories[step.shown].id)) {
            expected.push_back(proofEntryRow(entry).accessibleLabel.toStdString());
        }
        ASSERT_FALSE(expected.empty());
        // The entries come on a turn of their own. Until then neither the list nor a screen
        // reader shows another destination's, and nothing says that none were checked.
        const auto read = entrySentences(view);
        if (list->isVisible()) {
            EXPECT_EQ(read, expected) << "before the entries came";
        } else {
            EXPECT_TRUE(read.empty() || read == expected) << "before the entries came";
        }
        EXPECT_FALSE(saysNothingChecked(test::shownTexts(*view.content())));
        complete(view);
        EXPECT_EQ(entrySentences(view), expected);
        // The shown destination's own timeline, once, in the card.
        const auto& timelines = model->state().timelineByRepository;
        const auto timeline = timelines.find(repositories[step.shown].id);
        ASSERT_NE(timeline, timelines.end());
        ASSERT_FALSE(timeline->second.days().empty());
        EXPECT_EQ(card()->findChildren<TimelineSection*>().size(), 1);
        EXPECT_EQ(std::ranges::count_if(view.content()->findChildren<TimelineSection*>(), onScreen),
                  1);
        EXPECT_TRUE(segment(step.shown)->isChecked());
        EXPECT_EQ(view.content()->findChild<ProofEntriesList*>(), list.data());
        EXPECT_EQ(button(view, "exportReport"), exporting);
        EXPECT_EQ(QApplication::focusWidget(), exporting);
    }
}

// The page is made over several turns of the event loop. At every turn it shows only what is
// true: the entries of the destination shown, never another's, and never "Nothing has been
// checked" for one that has entries; a pick while it is made counts at once.
TEST_F(HealthViewTest, WhileThePageIsMadeItShowsOnlyTheShownDestinationsOwnEntries) {
    const auto repositories = destinations({"Home disk", "Office", "Attic"});
    // Office gets entries of its own; Attic has none.
    HistoryStore(support / "history.sqlite")
        .record(HistoryBuilder::check(repositories[1].id, RunKind::dataCheck, start - 20min));
    const auto model = makeModel();
    const auto sentencesOf = [&](std::size_t index) {
        std::vector<std::string> sentences;
        for (const auto& entry : proofEntries(model->history(), repositories[index].id)) {
            sentences.push_back(proofEntryRow(entry).accessibleLabel.toStdString());
        }
        return sentences;
    };
    struct Case {
        const char* name;
        int pickTurn; // the turn at which another destination is picked, or none
        std::size_t picked;
    };
    for (const Case& c :
         {Case{"no pick", -1, 0}, Case{"Office picked at once", 0, 1},
          Case{"Attic picked on the way", 1, 2}, Case{"Office picked on the way", 2, 1}}) {
        SCOPED_TRACE(c.name);
        HealthView view(*model, dialogs_);
        view.resize(800, 700);
        view.show();
        std::size_t shownIndex = 0;
        for (int turn = 0; !view.pageComplete(); ++turn) {
            ASSERT_LT(turn, 100) << "the page is never complete";
            if (turn == c.pickTurn) {
                view.select(repositories[c.picked].id);
                shownIndex = c.picked;
            }
            // One pass of the event loop, waiting for its next event when none is due: the
            // page makes its parts on timers, a frame apart.
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const QStringList texts = test::shownTexts(*view.content());
            const auto expected = sentencesOf(shownIndex);
            if (!expected.empty()) {
                EXPECT_FALSE(saysNothingChecked(texts)) << "at turn " << turn;
            }
            auto* list = view.content()->findChild<ProofEntriesList*>();
            if (list != nullptr && list->isVisible()) {
                EXPECT_EQ(entrySentences(view), expected) << "at turn " << turn;
            }
        }
        EXPECT_EQ(entrySentences(view), sentencesOf(shownIndex));
        EXPECT_EQ(saysNothingChecked(test::shownTexts(*view.content())),
                  sentencesOf(shownIndex).empty());
    }
}

TEST_F(HealthViewTest, WhileACheckRunsItsButtonsWaitButExportStaysOpen) {
    const auto repositories = destinations({"Home disk"});
    const auto model = makeModel();
    HealthView view(*model, dialogs_);
    view.show();
    // Started while the page is being made: the buttons made after it are made waiting.
    model->startCheck(repositories[0], false);
    ASSERT_TRUE(
        test::waitForSignal(&view, &HealthView::pageDrawn, [&] { return view.pageComplete(); }));
    if (model->state().activity.contains(repositories[0].id)) {
        EXPECT_FALSE(button(view, "checkBackup")->isEnabled());
        EXPECT_FALSE(button(view, "deepCheck")->isEnabled());
        EXPECT_FALSE(button(view, "testRestore")->isEnabled());
        EXPECT_TRUE(button(view, "exportReport")->isEnabled());
    }
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(test::waitFor([&] { return button(view, "checkBackup")->isEnabled(); }));
}

TEST_F(HealthViewTest, ExportWritesTheReportForItsOwnerAndSaysWhere) {
    const auto repositories = destinations({"Home disk", "Office"});
    const auto model = makeModel();
    HealthView view(*model, dialogs_);
    shown(view);
    const auto file = folder / "report.pdf";

    dialogs_.saveFile = std::nullopt;
    view.exportReport();
    ASSERT_EQ(dialogs_.proposedNames.size(), 1U);
    EXPECT_EQ(dialogs_.proposedNames[0], QStringLiteral("Backup verification — Home disk.pdf"));
    EXPECT_EQ(view.exportMessage(), std::nullopt) << "a cancelled dialog says nothing";

    dialogs_.saveFile = QString::fromStdString((file).string());
    view.exportReport();
    EXPECT_EQ(view.exportMessage(), QStringLiteral("Saved to report.pdf."));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    const std::string pdf = test::readFile(file);
    const auto pages = test::pdfPageTexts(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
    ASSERT_FALSE(pages.empty());
    EXPECT_THAT(pages[0], testing::HasSubstr("Home disk"));
    EXPECT_THAT(pages[0], testing::HasSubstr("4 new and 2 changed files"));
    EXPECT_THAT(test::shownTexts(*view.content()),
                testing::Contains(QStringLiteral("Saved to report.pdf.")));

    // The message stays when another destination is picked.
    view.select(repositories[1].id);
    EXPECT_THAT(test::shownTexts(*view.content()),
                testing::Contains(QStringLiteral("Saved to report.pdf.")));

    dialogs_.saveFile = QString::fromStdString((folder / "no such folder" / "report.pdf").string());
    view.select(repositories[0].id);
    view.exportReport();
    EXPECT_EQ(view.exportMessage(), QStringLiteral("Could not save the report."));
}

TEST_F(HealthViewTest, ExportStillWritesWhenTheModelRefreshesAndTheScreenGoesDuringTheDialog) {
    // The save dialog's own event loop may refresh the model, which replaces its assessments,
    // and switch sections, which deletes this screen.
    destinations({"Home disk"});
    const auto model = makeModel();
    auto* view = new HealthView(*model, dialogs_);
    view->show();
    const QPointer<HealthView> watched = view;
    const auto file = folder / "report.pdf";
    dialogs_.saveFile = QString::fromStdString(file.string());
    dialogs_.whileShown = [&] {
        EXPECT_TRUE(test::refreshAndWait(*model));
        delete view;
    };
    view->exportReport();
    EXPECT_TRUE(watched.isNull());
    const std::string pdf = test::readFile(file);
    const auto pages = test::pdfPageTexts(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
    ASSERT_FALSE(pages.empty());
    EXPECT_THAT(pages[0], testing::HasSubstr("Home disk"));
}

} // namespace
} // namespace stowlark
