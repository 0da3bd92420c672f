#include "app/screens/status/DashboardView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationCard.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/FindingRow.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LaidOut.hpp"
#include "app/screens/kit/PartTurns.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/status/DashboardContent.hpp"
#include "app/screens/status/FlowStrip.hpp"
#include "app/screens/status/LaidOutAhead.hpp"
#include "app/screens/status/RecentActivitySection.hpp"
#include "app/screens/status/StatusHero.hpp"
#include "core/system/Clock.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace stowlark {

namespace {

constexpr int gridSpacing = 16;

/// cardWidth is the width each card takes in a grid of the given width.
int cardWidth(int width) {
    const int columns = destinationGridColumns(width);
    return (width - gridSpacing * (columns - 1)) / columns;
}

/// cardPadding is the padding of the attention card, as of the status card.
constexpr int cardPadding = 22;
/// cardsPerTurn is how many cards take a new state on one turn of the event loop. At the first
/// reading, with ten destinations, four took 4.5-5 ms and the paint after them 8-9 ms (the cards
/// grow, and all below them is painted again).
constexpr std::size_t cardsPerTurn = 3;
/// Part is what one turn shows; the cards take a turn for every few of them.
enum Part : std::size_t { hero, attention, cards, recent };

QWidget* section(SectionHeader* header, QWidget* body) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(header);
    column->addWidget(body);
    return widget;
}

} // namespace

DestinationGrid::DestinationGrid(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(gridSpacing);
    grid_->setVerticalSpacing(gridSpacing);
    // The grid's own minimum would be that of the columns it holds now, which would keep the
    // page from narrowing to fewer columns.
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DestinationGrid::showCards(const std::vector<DestinationCard*>& cards) {
    for (DestinationCard* card : cards_) {
        grid_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    cards_ = cards;
    place(destinationGridColumns(width()));
}

int DestinationGrid::heightForWidth(int width) const {
    const int columns = destinationGridColumns(width);
    const int each = cardWidth(width);
    int height = 0;
    for (std::size_t start = 0; start < cards_.size(); start += static_cast<std::size_t>(columns)) {
        int rowHeight = 0;
        for (std::size_t index = start;
             index < std::min(cards_.size(), start + static_cast<std::size_t>(columns)); ++index) {
            const DestinationCard* card = cards_[index];
            rowHeight = std::max(rowHeight, card->hasHeightForWidth() ? card->heightForWidth(each)
                                                                      : card->sizeHint().height());
        }
        height += (start > 0 ? gridSpacing : 0) + rowHeight;
    }
    return height;
}

QSize DestinationGrid::minimumSizeHint() const {
    int width = 0;
    for (const DestinationCard* card : cards_) {
        width = std::max(width, card->minimumSizeHint().width());
    }
    return {width, heightForWidth(width)};
}

QSize DestinationGrid::sizeHint() const {
    const int width = std::max(minimumSizeHint().width(), 320);
    return {width, heightForWidth(width)};
}

void DestinationGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = destinationGridColumns(event->size().width());
    if (columns != columns_) {
        place(columns);
    }
}

void DestinationGrid::place(int columns) {
    for (int column = 0; column < grid_->columnCount(); ++column) {
        grid_->setColumnStretch(column, 0);
    }
    for (DestinationCard* card : cards_) {
        grid_->removeWidget(card);
    }
    columns_ = columns;
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        const int position = static_cast<int>(index);
        grid_->addWidget(cards_[index], position / columns, position % columns, Qt::AlignTop);
        cards_[index]->show();
    }
    for (int column = 0; column < columns; ++column) {
        grid_->setColumnStretch(column, 1);
    }
    updateGeometry();
}

DashboardView::DashboardView(AppModel& model, SectionBinding section, QWidget* parent)
    : QWidget(parent), model_(model), section_(std::move(section)) {
    setWindowTitle(QStringLiteral("Dashboard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addLayout(makeBar());
    layout->addWidget(makePage(), 1);
    makeTurns();

    turns_->setAllDue();
    connect(&model_, &AppModel::stateChanged, this, &DashboardView::modelChanged);
}

QLayout* DashboardView::makeBar() {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(28, 10, 28, 10);
    auto* title = new KitLabel(windowTitle(), TextStyle::headline);
    markAsHeading(title, windowTitle());
    bar->addWidget(title);
    bar->addStretch(1);
    backUpNow_ = new QPushButton(QStringLiteral("Back up now"));
    backUpNow_->setObjectName(QStringLiteral("backUpNow"));
    backUpNow_->setAccessibleName(QStringLiteral("Back up now"));
    backUpNow_->setToolTip(QStringLiteral("Start a backup of every destination now"));
    backUpNow_->setEnabled(!model_.state().repositories.empty());
    connect(backUpNow_, &QPushButton::clicked, this, [this] {
        followsRun_ = true;
        model_.backUpNow(std::nullopt);
    });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    // The whole window answers it while the dashboard is shown, wherever the focus is.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, backUpNow_, [this] {
        if (backUpNow_->isEnabled()) {
            backUpNow_->click();
        }
    });
    bar->addWidget(backUpNow_);
    return bar;
}

QScrollArea* DashboardView::makePage() {
    const auto open = [this](Tab tab) {
        if (section_.set) {
            section_.set(tab);
        }
    };
    auto* page = new PageBackground;
    // A part that grows below the view (the recent runs at the first reading) paints what it
    // moves and no more: the page itself only paints what its growth uncovers.
    page->setAttribute(Qt::WA_StaticContents);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);
    const std::shared_ptr<const ClockProviding> clock = model_.clock();
    sections_ = {setup_ = makeSetupCallout(),
                 hero_ = new StatusHero(
                     model_, clock, [open] { open(Tab::sources); }, StatusHero::Follows::owner),
                 flow_ = new FlowStrip(model_, open),
                 attention_ = makeAttentionSection(),
                 destinations_ = makeDestinationsSection(),
                 recent_ = new RecentActivitySection(model_, clock, [open] { open(Tab::log); })};
    // Made all at once the parts held the window for 25-40 ms: the page comes part by part
    // from the top, each part hidden until its turn, so that nothing below moves as it comes.
    const AppModelState& state = model_.state();
    const bool offersSetup = state.repositories.empty() && section_.startSetup != nullptr;
    for (QWidget* part : sections_) {
        column->addWidget(part);
        part->setVisible(part == setup_ && offersSetup);
    }
    column->addStretch(1);

    auto* scroll = scroll_ = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there: a page that outgrew the view as its parts came, or as a finding came or
    // went, was laid out again at another width and repainted whole, 3-4 ms of one turn.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The controls inside are the stops; the area scrolls to the one that takes focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(page);
    return scroll;
}

void DashboardView::makeTurns() {
    // A part that makes much anew makes it on a turn before, out of sight: that turn paints
    // nothing, and the one that shows it is left its layout and paint.
    const auto whole = [](auto show) {
        return [show](std::size_t) {
            show();
            return true;
        };
    };
    std::vector<PartTurns::Part> parts(recent + 1);
    // The status card comes on one turn and its month on the next: made and painted on one,
    // they held the window for 20-25 ms.
    parts[hero] = {[this] { return hero_->prepare(); },
                   [this](std::size_t piece) {
                       const bool shown = hero_->showState(piece == 0);
                       hero_->show();
                       return shown;
                   }};
    // The strip first, then the findings below it: both on one turn, with the layout they
    // move, held the window for 10-16 ms.
    parts[attention] = {[this] { return prepareAttention(); },
                        [this](std::size_t piece) {
                            if (piece == 0 && flow_->isHidden()) {
                                flow_->show();
                                return false;
                            }
                            showAttention();
                            return true;
                        }};
    parts[cards].show = [this](std::size_t piece) {
        return showCards(piece * cardsPerTurn, cardsPerTurn);
    };
    parts[recent] = {[this] {
                         // Made ahead at the width it will have: the status card's, while the
                         // section has not been shown yet.
                         if (recent_->isHidden()) {
                             recent_->resize(hero_->width(), recent_->height());
                         }
                         return recent_->prepare();
                     },
                     whole([this] {
                         recent_->showState();
                         recent_->show();
                     })};
    // The layout of each turn is done within it, so the gap after it is the paint's alone.
    turns_ = new PartTurns(std::move(parts), std::chrono::milliseconds(1), this);
    connect(turns_, &PartTurns::pieceShown, this, &DashboardView::layOut);
    connect(turns_, &PartTurns::everyPartShown, this, &DashboardView::readingShown);
}

QWidget* DashboardView::makeSetupCallout() {
    // Closing the first-run setup early leaves nothing backed up: this is the way back in.
    auto* button = new QPushButton(QStringLiteral("Set Up Stowlark…"));
    button->setObjectName(QStringLiteral("dashboard.startSetup"));
    connect(button, &QPushButton::clicked, this, [this] {
        if (section_.startSetup) {
            section_.startSetup();
        }
    });
    auto* callout = new CalloutBox(
        QStringLiteral("externaldrive.badge.plus"), QStringLiteral("Nothing is backed up yet"),
        QStringLiteral("Choose what to protect and where the copies are kept. Setting up takes "
                       "about two minutes."),
        {button});
    callout->setObjectName(QStringLiteral("dashboard.setup"));
    return callout;
}

QWidget* DashboardView::makeAttentionSection() {
    auto* rows = new QWidget;
    findingRows_ = new QVBoxLayout(rows);
    findingRows_->setContentsMargins(0, 0, 0, 0);
    findingRows_->setSpacing(16);
    auto* widget = section(new SectionHeader(QStringLiteral("Needs your attention")),
                           new Card(cardPadding, 14, rows));
    widget->setObjectName(QStringLiteral("attention"));
    return widget;
}

QWidget* DashboardView::makeDestinationsSection() {
    grid_ = new DestinationGrid;
    auto* widget = section(new SectionHeader(
                               QStringLiteral("Destinations"),
                               [this] {
                                   if (section_.set) {
                                       section_.set(Tab::destinations);
                                   }
                               },
                               QStringLiteral("Manage")),
                           grid_);
    widget->setObjectName(QStringLiteral("destinations"));
    return widget;
}

bool DashboardView::showsLatest() const {
    return turns_->allShown();
}

void DashboardView::modelChanged() {
    // At the first reading every part changes, and all at once they would hold the window for
    // longer than a frame: each is shown on a turn of its own, laid out and painted before the
    // next. A part is shown with the state the model has then.
    turns_->setAllDue();
}

void DashboardView::showAttention() {
    const AppModelState& state = model_.state();
    backUpNow_->setEnabled(!state.repositories.empty());

    // A running backup publishes many times a second. Only what changed is built again, and
    // what is built is shown at once and the page laid out once at the end of the turn, before
    // the next frame, as showLaidOut does for one widget.
    auto findings = attentionFindings(state);
    if (findings != drawnFindings_) {
        while (QLayoutItem* item = findingRows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        std::vector<FindingRow*> rows;
        if (findings == preparedFindings_) {
            rows = std::exchange(preparedRows_, {});
        } else {
            rows = findingRows(findings);
        }
        for (FindingRow* row : rows) {
            findingRows_->addWidget(row);
            // Laid out with the rest of the page.
            row->show();
        }
        attention_->setVisible(!findings.empty());
        drawnFindings_ = std::move(findings);
    }
    qDeleteAll(std::exchange(preparedRows_, {}));
    preparedFindings_.reset();
}

std::vector<FindingRow*> DashboardView::findingRows(const std::vector<HealthFinding>& findings) {
    std::vector<FindingRow*> rows;
    for (const HealthFinding& finding : findings) {
        auto* row = new FindingRow(finding, findingRows_->parentWidget());
        row->setObjectName(
            QString::fromUtf8(finding.id().data(), static_cast<qsizetype>(finding.id().size())));
        rows.push_back(row);
    }
    return rows;
}

bool DashboardView::prepareAttention() {
    auto findings = attentionFindings(model_.state());
    if (findings.empty() || findings == drawnFindings_ || findings == preparedFindings_) {
        return false;
    }
    qDeleteAll(std::exchange(preparedRows_, findingRows(findings)));
    // Left hidden until showAttention shows them, at the width of the card's content: the
    // status card's less its padding where the section is still hidden.
    attention_->ensurePolished();
    const int width = attention_->isVisible() ? findingRows_->parentWidget()->width()
                                              : hero_->width() - 2 * cardPadding;
    for (FindingRow* row : preparedRows_) {
        layOutAhead(row, width);
    }
    preparedFindings_ = std::move(findings);
    return true;
}

bool DashboardView::showCards(std::size_t first, std::size_t count) {
    const AppModelState& state = model_.state();
    const Date now = model_.clock()->now();
    std::vector<RepositoryID> ids;
    for (const Repository& repository : state.repositories) {
        ids.push_back(repository.id);
    }
    setup_->setVisible(state.repositories.empty() && section_.startSetup != nullptr);
    if (ids != drawnCards_) {
        // Destinations came or went: the cards are made anew, a few a turn and out of sight,
        // and shown all at once in the page's order.
        if (first == 0 || madeFor_ != ids) {
            qDeleteAll(std::exchange(madeCards_, {}));
            madeFor_ = ids;
        }
        const std::size_t end = std::min(ids.size(), madeCards_.size() + count);
        // Laid out ahead at the width they will have, the grid's, or the status card's while
        // the section has not been shown: shown all at once, ten cards held the turn 5-7 ms.
        const int width = cardWidth(destinations_->isVisible() ? grid_->width() : hero_->width());
        while (madeCards_.size() < end) {
            const Repository& repository = state.repositories[madeCards_.size()];
            auto* card = new DestinationCard(dashboardCardInputs(state, repository), now, grid_);
            card->hide();
            card->setObjectName(QString::fromStdString(repository.id.description()));
            layOutAhead(card, width);
            madeCards_.push_back(card);
        }
        if (madeCards_.size() < ids.size()) {
            return false;
        }
        grid_->showCards(std::exchange(madeCards_, {}));
        drawnCards_ = std::move(ids);
        destinations_->setVisible(!drawnCards_.empty());
        return true;
    }
    destinations_->setVisible(!drawnCards_.empty());
    // The cards stay and take their new content in place: a progress report changes a bar and
    // a few words, and a new card would be a new element to every screen reader.
    const std::size_t end = std::min(ids.size(), first + std::min(count, ids.size()));
    for (std::size_t index = first; index < end; ++index) {
        grid_->cards()[index]->setContent(
            destinationCardContent(dashboardCardInputs(state, state.repositories[index]), now));
    }
    return end >= ids.size();
}

void DashboardView::layOut() {
    if (isVisible()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        keepPlace();
    }
}

void DashboardView::keepPlace() {
    // Parts above the one being read may grow or shrink as a run ends (a finding goes, a
    // progress goes): the card in view, else the part at the top of the view, stays in place.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int top = bar->value();
    const int bottom = top + scroll_->viewport()->height();
    const auto placeOf = [this](const QWidget* widget) {
        return QRect(widget->mapTo(scroll_->widget(), QPoint(0, 0)), widget->size());
    };
    if (scroll_->viewport()->width() == drawnWidth_ && top > 0) {
        for (const Placed& placed : placed_) {
            const bool inView =
                placed.rect.bottom() > top && (!placed.isCard || placed.rect.top() < bottom);
            if (placed.widget && placed.widget->isVisible() && inView) {
                bar->setValue(top + placeOf(placed.widget).top() - placed.rect.top());
                break;
            }
        }
    }
    placed_.clear();
    for (DestinationCard* card : grid_->cards()) {
        placed_.push_back({card, placeOf(card), true});
    }
    for (QWidget* part : sections_) {
        if (part->isVisible()) {
            placed_.push_back({part, placeOf(part), false});
        }
    }
    drawnWidth_ = scroll_->viewport()->width();

    // After "Back up now" the card of the running backup comes into view, where its progress is.
    if (followsRun_) {
        for (DestinationCard* card : grid_->cards()) {
            if (card->content().lowerPart == DestinationCardContent::LowerPart::progress) {
                scroll_->ensureWidgetVisible(card, 0, 28);
                followsRun_ = false;
                break;
            }
        }
    }
}

} // namespace stowlark
