#pragma once

#include "app/screens/main/SectionScreens.hpp"
#include "core/model/Identifiers.hpp"
#include "proof/health/HealthFinding.hpp"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

class QPushButton;
class QGridLayout;
class QLayout;
class QScrollArea;
class QVBoxLayout;

namespace stowlark {

class AppModel;
class DestinationCard;
class FindingRow;
class PartTurns;
class RecentActivitySection;
class StatusHero;

/// DestinationGrid lays out destination cards in as many columns as fit at 320 pixels or more
/// each, reflowing them when its width changes.
class DestinationGrid : public QWidget {
    Q_OBJECT
public:
    explicit DestinationGrid(QWidget* parent = nullptr);

    /// showCards replaces the cards, which the grid takes ownership of.
    void showCards(const std::vector<DestinationCard*>& cards);
    int columns() const { return columns_; }
    const std::vector<DestinationCard*>& cards() const { return cards_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// minimumSizeHint is one card's: the columns follow the width, never hold it wide.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int columns);

    QGridLayout* grid_;
    std::vector<DestinationCard*> cards_;
    int columns_ = 1;
};

/// DashboardView is the first screen of the main window: the overall verdict, the three steps,
/// what needs attention, one card per destination and what ran lately, with "Back up now" in
/// its bar. It keeps no state of its own and follows every change the model publishes, part by
/// part over the next turns of the event loop (the status card, what needs attention, a few
/// destination cards at a time, the recent runs), so that no turn holds the window for long.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(AppModel& model, SectionBinding section, QWidget* parent = nullptr);

    QPushButton* backUpNowButton() const { return backUpNow_; }
    /// setupCallout offers the first-run setup while there is no destination.
    QWidget* setupCallout() const { return setup_; }
    /// attentionSection and destinationsSection are hidden while they have nothing to show.
    QWidget* attentionSection() const { return attention_; }
    QWidget* destinationsSection() const { return destinations_; }
    DestinationGrid* grid() const { return grid_; }
    /// showsLatest is whether every part shows the state the model last published.
    bool showsLatest() const;

signals:
    /// readingShown follows the last turn that shows a state the model published: every part
    /// shows it, laid out.
    void readingShown();

private:
    /// makeBar makes the bar above the page: the screen's title and "Back up now" with its key.
    QLayout* makeBar();
    /// makePage makes the scrolling page with its parts, each hidden until its turn shows it.
    QScrollArea* makePage();
    /// makeTurns makes turns_, which shows the parts of the page, each on turns of its own.
    void makeTurns();
    QWidget* makeSetupCallout();
    QWidget* makeAttentionSection();
    QWidget* makeDestinationsSection();
    void modelChanged();
    /// showAttention shows what needs attention and whether "Back up now" can start anything.
    void showAttention();
    /// findingRows makes the rows of the findings, hidden, in the attention card.
    std::vector<FindingRow*> findingRows(const std::vector<HealthFinding>& findings);
    /// prepareAttention makes, out of sight, the rows of findings that showAttention would make
    /// anew: true when it made any.
    bool prepareAttention();
    /// showCards shows the cards from `first` on, `count` at most, and answers whether every
    /// card shows the state; where destinations came or went it makes `count` cards more,
    /// out of sight, and shows them once all are made.
    bool showCards(std::size_t first, std::size_t count);
    void layOut();
    void keepPlace();

    AppModel& model_;
    SectionBinding section_;
    QPushButton* backUpNow_;
    /// setup_ offers the first-run setup while there is no destination.
    QWidget* setup_ = nullptr;
    QWidget* attention_ = nullptr;
    QVBoxLayout* findingRows_ = nullptr;
    QWidget* destinations_ = nullptr;
    DestinationGrid* grid_ = nullptr;
    StatusHero* hero_ = nullptr;
    QWidget* flow_ = nullptr;
    RecentActivitySection* recent_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    /// turns_ shows the status card, what needs attention, the cards (a few a turn) and the
    /// recent runs, each on turns of its own.
    PartTurns* turns_ = nullptr;
    /// sections_ are the parts of the page from top to bottom.
    std::vector<QWidget*> sections_;
    /// Placed is where a card or part was last laid out, in the page, at the viewport width
    /// drawnWidth_: the cards first, then the parts shown.
    struct Placed {
        QPointer<QWidget> widget;
        QRect rect;
        bool isCard = false;
    };
    std::vector<Placed> placed_;
    int drawnWidth_ = -1;
    /// followsRun_ brings the next running backup's card into view: "Back up now" was pressed.
    bool followsRun_ = false;
    // What is drawn, so that a change that leaves a part as it was (a progress report leaves
    // every card but one) does not make it again.
    std::optional<std::vector<HealthFinding>> drawnFindings_;
    /// preparedRows_ are rows made ahead for the findings preparedFindings_.
    std::vector<FindingRow*> preparedRows_;
    std::optional<std::vector<HealthFinding>> preparedFindings_;
    std::vector<RepositoryID> drawnCards_;
    /// madeCards_ are cards made out of sight for the destinations madeFor_, until all are made.
    std::vector<DestinationCard*> madeCards_;
    std::vector<RepositoryID> madeFor_;
};

} // namespace stowlark
