#include "app/screens/kit/PartTurns.hpp"

#include "tests/support/qt/WaitFor.hpp"

#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

/// PaintedWidget counts its paints.
class PaintedWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

/// Screen is a shown window whose parts show a state that may change between turns: each part
/// shows in one piece unless told how many it takes, and every piece shown is written down as
/// "part.piece=state".
struct Screen {
    std::unique_ptr<PaintedWidget> window = std::make_unique<PaintedWidget>();
    int state = 1;
    std::vector<std::string> shown;
    /// prepares answers each part's prepare calls in turn (false once they run out).
    std::vector<std::vector<bool>> prepares;
    std::vector<std::string> prepared;
    QPointer<PartTurns> turns;
    int everyPartShown = 0;

    explicit Screen(std::vector<std::size_t> pieces,
                    std::chrono::milliseconds gap = std::chrono::milliseconds(1)) {
        prepares.resize(pieces.size());
        std::vector<PartTurns::Part> parts;
        for (std::size_t part = 0; part < pieces.size(); ++part) {
            parts.push_back({[this, part] {
                                 auto& answers = prepares[part];
                                 if (answers.empty()) {
                                     return false;
                                 }
                                 const bool made = answers.front();
                                 answers.erase(answers.begin());
                                 if (made) {
                                     prepared.push_back(std::to_string(part));
                                 }
                                 return made;
                             },
                             [this, part, count = pieces[part]](std::size_t piece) {
                                 shown.push_back(std::to_string(part) + "." +
                                                 std::to_string(piece) + "=" +
                                                 std::to_string(state));
                                 window->update();
                                 return piece + 1 >= count;
                             }});
        }
        turns = new PartTurns(std::move(parts), gap, window.get());
        QObject::connect(turns, &PartTurns::everyPartShown, [this] { ++everyPartShown; });
        window->resize(200, 100);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    bool waitUntilShown() {
        return test::waitFor([&] { return everyPartShown > 0; });
    }
};

/// waitPastTurns runs the event loop until a timer started now and due after the next turn
/// would have been has run: timers run in the order they fall due.
bool waitPastTurns() {
    bool passed = false;
    QTimer::singleShot(50ms, [&] { passed = true; });
    return test::waitFor([&] { return passed; });
}

TEST(PartTurnsTest, ShowsThePartsInThePagesOrderEachOnATurnAfterTheLastOnesPaintAndTimers) {
    // The screens rely on this order of Qt's: what a turn asked for (its paint) and the timers
    // that fell due meanwhile come before the next turn, at either gap they use.
    for (const auto gap : {1ms, 16ms}) {
        SCOPED_TRACE(gap.count());
        Screen screen({1, 3, 1}, gap);
        std::vector<int> paintsAtTurn;
        std::vector<int> timersAtTurn;
        int timers = 0;
        QObject::connect(screen.turns, &PartTurns::pieceShown, [&] {
            paintsAtTurn.push_back(screen.window->paints);
            timersAtTurn.push_back(timers);
            QTimer::singleShot(0, [&] { ++timers; });
        });
        const int paintsBefore = screen.window->paints;
        screen.turns->setAllDue();
        EXPECT_FALSE(screen.turns->allShown());
        ASSERT_TRUE(screen.waitUntilShown());

        EXPECT_EQ(screen.shown,
                  (std::vector<std::string>{"0.0=1", "1.0=1", "1.1=1", "1.2=1", "2.0=1"}));
        ASSERT_EQ(paintsAtTurn.size(), 5U);
        for (std::size_t turn = 0; turn < paintsAtTurn.size(); ++turn) {
            SCOPED_TRACE(turn);
            EXPECT_EQ(paintsAtTurn[turn], paintsBefore + static_cast<int>(turn));
            EXPECT_EQ(timersAtTurn[turn], static_cast<int>(turn));
        }
        EXPECT_TRUE(screen.turns->allShown());
        EXPECT_EQ(screen.everyPartShown, 1);
    }
}

TEST(PartTurnsTest, AStateChangedBetweenTurnsIsShownByEveryPartInTheRoundFromTheNextPart) {
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces;
        /// changeAfter is how many pieces show before the state changes.
        std::size_t changeAfter;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {"halfway round the page",
         {1, 1, 1, 1},
         2,
         {"0.0=1", "1.0=1", "2.0=2", "3.0=2", "0.0=2", "1.0=2"}},
        {"once every part showed it", {1, 1}, 2, {"0.0=1", "1.0=1", "0.0=2", "1.0=2"}},
        // The part under way shows its other pieces first, then all of it again in its turn.
        {"in the middle of a part shown piece by piece",
         {1, 3, 1},
         2,
         {"0.0=1", "1.0=1", "1.1=2", "1.2=2", "2.0=2", "0.0=2", "1.0=2", "1.1=2", "1.2=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen(c.pieces);
        QObject::connect(screen.turns, &PartTurns::pieceShown, [&] {
            if (screen.shown.size() == c.changeAfter) {
                // Published after this turn, before the next, as the model publishes.
                QTimer::singleShot(0, [&] {
                    screen.state = 2;
                    screen.turns->setAllDue();
                });
            }
        });
        screen.turns->setAllDue();
        ASSERT_TRUE(test::waitFor([&] { return screen.shown.size() >= c.shown.size(); }));
        ASSERT_TRUE(screen.waitUntilShown());
        EXPECT_EQ(screen.shown, c.shown);
        EXPECT_TRUE(waitPastTurns());
        EXPECT_EQ(screen.shown, c.shown) << "no turn after every part showed the state";
        // Told once every part showed the last state, never in between, except where every
        // part showed the first one before it changed.
        EXPECT_EQ(screen.everyPartShown, c.changeAfter == c.pieces.size() ? 2 : 1);
    }
}

TEST(PartTurnsTest, APartPreparesOnTurnsOfTheirOwnAndShowsAfterTwoAtMost) {
    struct Case {
        const char* name;
        std::vector<bool> prepares;
        std::vector<std::string> prepared;
    };
    const std::vector<Case> cases{
        {"nothing to make ahead", {false}, {}},
        {"made ahead once", {true, false}, {"1"}},
        {"a state that keeps changing", {true, true, true, true}, {"1", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen({1, 1});
        screen.prepares[1] = c.prepares;
        int turnsStarted = 0;
        int piecesShown = 0;
        QObject::connect(screen.turns, &PartTurns::turnStarting, [&] { ++turnsStarted; });
        QObject::connect(screen.turns, &PartTurns::pieceShown, [&] { ++piecesShown; });
        screen.turns->setAllDue();
        ASSERT_TRUE(screen.waitUntilShown());
        EXPECT_EQ(screen.prepared, c.prepared);
        EXPECT_EQ(screen.shown, (std::vector<std::string>{"0.0=1", "1.0=1"}));
        // A turn that prepares shows nothing.
        EXPECT_EQ(piecesShown, 2);
        EXPECT_EQ(turnsStarted, 2 + static_cast<int>(c.prepared.size()));
    }
}

TEST(PartTurnsTest, NoTurnFollowsAScreenClosedOrClearedHalfway) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> close;
    };
    const std::vector<Case> cases{
        {"closed between turns",
         [](Screen& screen) {
             QTimer::singleShot(0, screen.window.get(), [&screen] { screen.window.reset(); });
         }},
        // The turns go with the screen while they tell of the piece shown.
        {"closed by a listener of the turn", [](Screen& screen) { screen.window.reset(); }},
        {"cleared as the screen shows something else",
         [](Screen& screen) { screen.turns->clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_unique<Screen>(std::vector<std::size_t>{1, 2, 1});
        QObject::connect(screen->turns, &PartTurns::pieceShown, [&] {
            if (screen->shown.size() == 2) {
                c.close(*screen);
            }
        });
        screen->turns->setAllDue();
        ASSERT_TRUE(test::waitFor([&] { return screen->shown.size() >= 2; }));
        EXPECT_TRUE(waitPastTurns());
        EXPECT_EQ(screen->shown, (std::vector<std::string>{"0.0=1", "1.0=1"}));
        EXPECT_EQ(screen->everyPartShown, 0);
        if (screen->turns) {
            EXPECT_TRUE(screen->turns->allShown());
        }
    }
}

} // namespace
} // namespace stowlark
