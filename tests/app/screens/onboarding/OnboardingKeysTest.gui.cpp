#include "app/screens/onboarding/OnboardingView.hpp"

#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/onboarding/DestinationPanel.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "app/screens/onboarding/OnboardingTexts.hpp"
#include "app/screens/onboarding/OnboardingWelcome.hpp"
#include "setup/onboarding/OnboardingCoordinator.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/AnnouncedFocus.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using Step = OnboardingCoordinator::Step;

/// Activation is when the window manager makes the sheet the active window: before the
/// welcome page's button is pressed, or only once the step is shown. The focus moves in
/// another order in each.
enum class Activation { beforeTheSteps, onceTheStepShows };

// Return presses the primary button of the step shown, from every control of the step that
// does not use Return itself (another button takes it, as the focused button), however the
// window was activated: the sheet is a dialog whose
// default button a focus passing over the buttons could otherwise leave on the hidden
// welcome page.
class OnboardingKeysTest : public ModelFixture {
protected:
    std::filesystem::path home = folder / "home";

    static void SetUpTestSuite() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void SetUp() override {
        std::filesystem::create_directories(home / "Documents");
        model = makeModel();
        coordinator = std::make_shared<OnboardingCoordinator>(model->sharedDriver(),
                                                              model->sharedCredentials(),
                                                              model->sharedStore(), model->clock());
        sheet = std::make_unique<QDialog>();
        sheet->resize(780, 700);
        auto* layout = new QVBoxLayout(sheet.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new OnboardingView(*model, coordinator, dialogs);
        layout->addWidget(view);
    }

    void TearDown() override {
        sheet.reset();
        model.reset();
    }

    static void settleEvents() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void activate() const {
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        settleEvents();
    }

    /// key types the key into the widget with the focus, or the sheet, as the keyboard does.
    void key(Qt::Key pressed) const {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get();
        QTest::keyClick(target, pressed);
        settleEvents();
    }

    /// showStep opens the sheet and goes to the step with what makes its button act.
    void showStep(Step step, Activation activation) {
        sheet->show();
        if (activation == Activation::beforeTheSteps) {
            activate();
        }
        settleEvents();
        key(Qt::Key_Return); // "Get started"
        ASSERT_FALSE(view->welcome()->isVisible());
        if (step != Step::chooseWhatToBackUp) {
            view->primaryButton()->click();
            settleEvents();
            auto* destination = qobject_cast<DestinationPanel*>(view->panel());
            ASSERT_NE(destination, nullptr);
            destination->nameField()->setText(QStringLiteral("Vault"));
            flow().setDestinationName("Vault");
            flow().setDestinationPath((folder / "vault").string());
            destination->pathField()->setText(QString::fromStdString((folder / "vault").string()));
        }
        if (step == Step::saveRecoverySheet) {
            view->primaryButton()->click();
            QElapsedTimer timer;
            timer.start();
            while (!flow().sheet().has_value() && timer.elapsed() < 120'000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            ASSERT_TRUE(flow().sheet().has_value());
            settleEvents();
            view->panel()->findChild<QCheckBox*>(QStringLiteral("recoverySheet.saved"))->click();
            view->panel()
                ->findChild<QLineEdit*>(QStringLiteral("recoverySheet.confirmation"))
                ->setText(QStringLiteral("I have saved the password"));
            settleEvents();
        }
        ASSERT_EQ(flow().step(), step);
        if (activation == Activation::onceTheStepShows) {
            activate();
        }
        ASSERT_TRUE(view->primaryButton()->isEnabled());
    }

    /// usesReturn tells the controls that take Return for themselves: a field of many lines,
    /// a list, a button other than the primary one, which Return presses as Space does.
    bool usesReturn(QWidget* control) const {
        return qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
               qobject_cast<QAbstractItemView*>(control) ||
               (qobject_cast<QPushButton*>(control) && control != view->primaryButton());
    }

    static std::string describe(QWidget* control) {
        QString text = control->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && text.isEmpty()) {
            text = button->text();
        }
        return (QString::fromLatin1(control->metaObject()->className()) + " “" + text + "” " +
                control->objectName())
            .toStdString();
    }

    /// tabStops are the stops Tab reaches, in its order, from the focus until it is back where
    /// it started; atEach is called at each stop before the next Tab.
    std::vector<QWidget*> tabStops(const std::function<void(QWidget*)>& atEach = {}) const {
        std::vector<QWidget*> stops;
        for (int tab = 0; tab < 50; ++tab) {
            QWidget* control = QApplication::focusWidget();
            EXPECT_NE(control, nullptr);
            if (control == nullptr ||
                std::find(stops.begin(), stops.end(), control) != stops.end()) {
                break;
            }
            stops.push_back(control);
            if (atEach) {
                atEach(control);
            }
            key(Qt::Key_Tab);
        }
        return stops;
    }

    OnboardingFlow& flow() const { return view->flow(); }

    std::unique_ptr<AppModel> model;
    FakeFileDialogs dialogs;
    std::shared_ptr<OnboardingCoordinator> coordinator;
    std::unique_ptr<QDialog> sheet;
    OnboardingView* view = nullptr;
};

TEST_F(OnboardingKeysTest, ReturnPressesTheShownPrimaryButtonFromEveryControlOfEveryStep) {
    const std::pair<Activation, const char*> activations[] = {
        {Activation::beforeTheSteps, "active before the steps"},
        {Activation::onceTheStepShows, "activated once the step shows"},
    };
    const std::pair<Step, const char*> steps[] = {
        {Step::chooseWhatToBackUp, "step 1"},
        {Step::chooseWhere, "step 2"},
        {Step::saveRecoverySheet, "step 3"},
    };
    for (const auto& [activation, activationLabel] : activations) {
        for (const auto& [step, stepLabel] : steps) {
            SCOPED_TRACE(std::string(stepLabel) + ", " + activationLabel);
            TearDown();
            SetUp();
            showStep(step, activation);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
            // The hidden welcome button is nobody's default; the step's button is.
            EXPECT_FALSE(view->welcome()->getStartedButton()->isDefault());
            EXPECT_TRUE(view->primaryButton()->isDefault());
            EXPECT_FALSE(view->primaryButton()->autoDefault());

            // The button acts on the flow no more: each Return is counted, none moves on.
            QObject::disconnect(view->primaryButton(), &QPushButton::clicked, &flow(), nullptr);
            QSignalSpy pressed(view->primaryButton(), &QPushButton::clicked);
            const auto stops = tabStops([&](QWidget* control) {
                SCOPED_TRACE(describe(control));
                if (!usesReturn(control)) {
                    const auto before = pressed.count();
                    key(Qt::Key_Return);
                    EXPECT_EQ(pressed.count(), before + 1);
                    EXPECT_EQ(QApplication::focusWidget(), control);
                    EXPECT_EQ(flow().step(), step);
                    EXPECT_TRUE(dialogs.folderRequests.empty()) << "Return opened a chooser";
                    EXPECT_TRUE(dialogs.proposedNames.isEmpty()) << "Return opened a save dialog";
                }
            });
            EXPECT_GE(stops.size(), 2U);
            EXPECT_NE(std::find(stops.begin(), stops.end(), view->primaryButton()), stops.end());
        }
    }
}

// A verdict on the folder typed is told once the typing rests on it, once, as the verdicts on
// passwords are: "This folder cannot be used" would otherwise show to the eye alone. Nothing
// is told while each key changes it, nor again while it stays what was told.
TEST_F(OnboardingKeysTest, TheFolderVerdictIsToldOnceTheTypingRests) {
    showStep(Step::chooseWhere, Activation::beforeTheSteps);
    auto* destination = qobject_cast<DestinationPanel*>(view->panel());
    ASSERT_NE(destination, nullptr);
    auto* announcer = destination->findChild<LiveAnnouncer*>();
    ASSERT_NE(announcer, nullptr);
    const auto told = [&] { return announcer->findChildren<QWidget*>().size(); };
    const auto before = told();
    const QString refusal = QStringLiteral(
        "This folder cannot be used. Type the folder’s full path, starting with “/” or “~/”.");
    const QString newFolder =
        QStringLiteral("A new folder. This folder does not exist yet. Stowlark will create it "
                       "when it creates the destination.");
    auto* path = destination->pathField();
    path->setFocus();
    path->selectAll();
    QTest::keyClicks(path, QStringLiteral("backups"));
    EXPECT_EQ(told(), before) << "told before the typing rested";
    ASSERT_TRUE(waitFor([&] { return announcer->lastSentence() == refusal; }));
    EXPECT_EQ(told(), before + 1);

    // The name, and more of a path refused alike, tell nothing; the next verdict is told.
    QTest::keyClicks(destination->nameField(), QStringLiteral(" disk"));
    QTest::keyClicks(path, QStringLiteral("/old"));
    path->selectAll();
    QTest::keyClicks(path, QString::fromStdString((folder / "vault").string()));
    ASSERT_TRUE(waitFor([&] { return announcer->lastSentence() == newFolder; }));
    EXPECT_EQ(told(), before + 2);

    // Once the field is emptied, the same refusal is news again.
    path->clear();
    emit path->textEdited(path->text());
    QTest::keyClicks(path, QStringLiteral("backups"));
    ASSERT_TRUE(waitFor([&] { return announcer->lastSentence() == refusal; }));
    EXPECT_EQ(told(), before + 3);
}

// Each step's header is told as the step shows, after the focus moved into the step, which
// would otherwise be all a screen reader says; the recovery password is a stop of its step,
// the first, where the step starts. The recovery step's controls come with its sheet: until
// then the busy line holds the keyboard and the header waits, so that it is never told while
// the focus rests on the disabled button.
TEST_F(OnboardingKeysTest, EachStepIsToldAndThePasswordIsATabStop) {
    const Step steps[] = {Step::chooseWhatToBackUp, Step::chooseWhere, Step::saveRecoverySheet};
    std::unique_ptr<test::AnnouncedFocus> announced;
    for (const auto step : steps) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(step) + 1));
        TearDown();
        SetUp();
        announced = std::make_unique<test::AnnouncedFocus>(*view->announcer());
        showStep(step, Activation::beforeTheSteps);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const QString header = OnboardingTexts::headerLabel(step, model->state().fullDiskAccess);
        EXPECT_EQ(view->announcer()->lastSentence(), header);
        QWidget* focus = announced->focusAt(header);
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(view->panel()->isAncestorOf(focus)) << describe(focus);
        for (const auto& [sentence, at] : announced->told()) {
            EXPECT_NE(at, view->primaryButton()) << sentence.toStdString();
        }
    }
    auto* password = view->panel()->findChild<QLineEdit*>(QStringLiteral("recoverySheet.password"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(announced->focusAt(OnboardingTexts::headerLabel(Step::saveRecoverySheet,
                                                              model->state().fullDiskAccess)),
              password);
    const auto stops = tabStops();
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front(), password);
}

} // namespace
} // namespace stowlark::test
