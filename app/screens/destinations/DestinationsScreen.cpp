/*
 * Shows the destinations section and keeps it in step with the model. Each stateChanged is
 * compared against a snapshot of what was last drawn, and only a difference queues one drawing.
 * draw shows the empty state when there are no destinations; otherwise drawList rebuilds the
 * column in place, reusing each destination's card by id and deleting the cards of those that are
 * gone. Removal and stale-lock removal each go through a window-modal confirmation, and their
 * outcomes are kept in members that the next drawing shows as notices above the header.
 */
#include "app/screens/destinations/DestinationsScreen.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/destinations/DestinationDetail.hpp"
#include "app/screens/destinations/LockRemovalTexts.hpp"
#include "app/screens/destinations/RemovalTexts.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/MessageBoxes.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SymbolDisc.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "core/system/Clock.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace stowlark {

/// Drawn is what the screen shows of the model; the screen is drawn again only when it differs,
/// not for every progress report of a running backup.
struct DestinationsScreen::Drawn {
    std::vector<Repository> repositories;
    std::unordered_map<RepositoryID, HealthAssessment> assessments;
    std::unordered_map<RepositoryID, RepositoryActivity> activity;
    std::unordered_map<RepositoryID, ActivityOutcome> lastOutcome;
    std::unordered_set<RepositoryID> runningRepositories;
    std::unordered_map<RepositoryID, SkippedFiles> skippedFiles;
    /// sourceSets decide which cards offer Back up here.
    std::vector<SourceSet> sourceSets;

    // of copies these parts of the state, and the defaulted == compares them member by member, so
    // a change in any of them, such as a new outcome or a different running set, leads to a
    // drawing.
    static Drawn of(const AppModelState& state) {
        return {state.repositories,        state.assessments,  state.activity,  state.lastOutcome,
                state.runningRepositories, state.skippedFiles, state.sourceSets};
    }
    bool operator==(const Drawn&) const = default;
};

/// Cards is the list as drawn: its content, the parts that stay from one drawing to the next,
/// and each destination's card.
struct DestinationsScreen::Cards {
    struct Entry {
        Card* card;
        DestinationDetail* detail;
    };
    // list is held through a QPointer; drawList starts a fresh list when it has been destroyed.
    QPointer<QWidget> list;
    QVBoxLayout* column = nullptr;
    QWidget* header = nullptr;
    // secondCopy exists only while there is exactly one destination, and is kept from one drawing
    // to the next while that holds.
    QWidget* secondCopy = nullptr;
    /// notices tell how the last removal went; they are drawn anew each time.
    std::vector<QPointer<QWidget>> notices;
    // byDestination maps each destination's id to the card and detail drawn for it, so the next
    // drawing can update them in place instead of making new ones.
    std::unordered_map<RepositoryID, Entry> byDestination;

    /// holdsFocusLeaving tells whether the focus rests in a part that this drawing takes away.
    bool holdsFocusLeaving(const AppModelState& state, const QWidget* focus) const {
        if (!focus) {
            return false;
        }
        // The callout goes away whenever the count is not one, so focus inside it counts as
        // leaving.
        if (state.repositories.size() != 1 && secondCopy && secondCopy->isAncestorOf(focus)) {
            return true;
        }
        // A card leaves when its id is no longer among the state's destinations; for example, with
        // cards A and B and the focus in B, a state holding only A gives true.
        return std::ranges::any_of(byDestination, [&](const auto& each) {
            return each.second.card->isAncestorOf(focus) &&
                   std::ranges::none_of(state.repositories, [&](const Repository& repository) {
                       return repository.id == each.first;
                   });
        });
    }
};

namespace {

// The header is built once per fresh list and reused across drawings. The whole card is one
// accessible element with plain text, because the first label is rich text with markup, and the
// disc is marked decorative.
QWidget* headerCard() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* icon = new SymbolDisc(QStringLiteral("lock.doc"), 38, 16, Palette::accent(), 0.12);
    markAsDecorative(icon);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* into = new KitLabel(
        QStringLiteral("These are the encrypted vaults your files are copied <i>into</i>."),
        TextStyle::callout, QFont::Medium);
    into->setTextFormat(Qt::RichText);
    into->setWordWrap(true);
    texts->addWidget(into);
    const QString notFolders =
        QStringLiteral("Not folders being backed up — those are under “What to back up”. A vault "
                       "should live on a different disk from the originals, and never inside "
                       "them.");
    auto* explanation = new KitLabel(notFolders, TextStyle::callout, {}, Foreground::secondary);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    layout->addLayout(texts, 1);
    auto* card = new Card(16, 14, row);
    card->setObjectName(QStringLiteral("destinationsHeader"));
    markAsOneElement(card, QStringLiteral("These are the encrypted vaults your files are copied "
                                          "into. ") +
                               notFolders);
    return card;
}

/// secondCopyCallout urges a second destination while there is one; its button runs add.
QWidget* secondCopyCallout(const std::function<void()>& add) {
    auto* addSecond = new QPushButton(QStringLiteral("Add a destination"));
    addSecond->setAccessibleName(QStringLiteral("Add a destination"));
    // The button is the connection's context, so the connection ends with the button.
    QObject::connect(addSecond, &QPushButton::clicked, addSecond, add);
    auto* callout = new CalloutBox(
        QStringLiteral("externaldrive.badge.plus"),
        QStringLiteral("One destination is one thing going wrong away from nothing"),
        QStringLiteral("A second copy somewhere else — another disk, or cloud storage — "
                       "covers the cases the first cannot: theft, fire, and the drive itself "
                       "failing."),
        {addSecond});
    callout->setObjectName(QStringLiteral("secondCopyCallout"));
    return callout;
}

} // namespace

// The constructor draws at once, so the screen has content before the model first changes.
DestinationsScreen::DestinationsScreen(AppModel& model,
                                       std::function<void(QWidget*)> addDestination,
                                       QWidget* parent)
    : QWidget(parent), model_(model), addDestination_(std::move(addDestination)),
      page_(new ToolbarPage(QStringLiteral("Where it's kept"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    auto* toolbarAdd = page_->addToolbarButton(
        QStringLiteral("plus"), QStringLiteral("Add destination"),
        QStringLiteral("Keep a second copy somewhere else"), [this] { add(); });
    toolbarAdd->setObjectName(QStringLiteral("destinations.add"));
    connect(&model_, &AppModel::stateChanged, this, &DestinationsScreen::modelChanged);
    draw();
}

DestinationsScreen::~DestinationsScreen() = default;

QMessageBox* DestinationsScreen::removalAlert() const {
    return alert_;
}

void DestinationsScreen::add() {
    if (addDestination_) {
        addDestination_(this);
    }
}

void DestinationsScreen::modelChanged() {
    // A change with nothing drawn yet, or one whose snapshot differs, queues a drawing; progress
    // reports that leave the snapshot equal do nothing.
    if (!drawn_ || *drawn_ != Drawn::of(model_.state())) {
        requestDraw();
    }
}

void DestinationsScreen::requestDraw() {
    // drawQueued_ folds every change that arrives before the event loop runs the queued call into
    // a single drawing.
    if (drawQueued_) {
        return;
    }
    // Drawn after the change has been handled: a button of the old card may be what caused it.
    drawQueued_ = true;
    QMetaObject::invokeMethod(this, &DestinationsScreen::draw, Qt::QueuedConnection);
}

void DestinationsScreen::draw() {
    // The flag is cleared first, so any change from here on queues another drawing.
    drawQueued_ = false;
    drawn_ = std::make_unique<Drawn>(Drawn::of(model_.state()));
    if (model_.state().repositories.empty()) {
        // Dropping cards_ means the next destination to appear gets a fresh list; the empty view
        // replaces the page's content.
        cards_.reset();
        auto* empty = new EmptyStateView(
            QStringLiteral("lock.doc"), QStringLiteral("Nowhere to keep your backup yet"),
            QStringLiteral("This is where the encrypted copies go — an external disk, a folder "
                           "on another drive, or cloud storage. It is not a folder to be backed "
                           "up, and it should not sit inside one."),
            QStringLiteral("Choose where backups are kept"), [this] { this->add(); });
        page_->setContent(empty, false);
        return;
    }
    drawList();
}

void DestinationsScreen::drawList() {
    const auto& state = model_.state();
    // The focus rests on a part that goes away: the list is drawn anew, and the page hands the
    // focus to the nearest control, as it does for any new content.
    if (cards_ && (!cards_->list || cards_->holdsFocusLeaving(state, window()->focusWidget()))) {
        cards_.reset();
    }
    // fresh decides whether the page needs setContent at the end; a reused list is already on the
    // page.
    const bool fresh = !cards_;
    if (fresh) {
        cards_ = std::make_unique<Cards>();
        cards_->list = new QWidget;
        cards_->column = new QVBoxLayout(cards_->list);
        cards_->column->setContentsMargins(28, 28, 28, 28);
        cards_->column->setSpacing(22);
        cards_->header = headerCard();
    }
    Cards& cards = *cards_;
    // Notices are deleted on each drawing and made again from removalFailure_ and lockResult_, so
    // a notice stays for as long as its member is set.
    for (const auto& notice : cards.notices) {
        if (notice) {
            notice->hide();
            notice->deleteLater();
        }
    }
    cards.notices.clear();
    // order collects the parts from top to bottom: the failure notice, the lock result, the
    // header, then one card per destination in the state's order.
    std::vector<QWidget*> order;
    if (removalFailure_) {
        const auto& [repository, text] = *removalFailure_;
        auto* failure =
            new CalloutBox(QStringLiteral("exclamationmark.triangle"),
                           RemovalTexts::failureTitle(repository), QString::fromStdString(text));
        failure->setObjectName(QStringLiteral("removalFailure"));
        order.push_back(failure);
        cards.notices.emplace_back(failure);
    }
    if (lockResult_) {
        const auto& [repository, sentence] = *lockResult_;
        auto* result = new CalloutBox(QStringLiteral("lock.doc"),
                                      LockRemovalTexts::resultTitle(repository), sentence);
        result->setObjectName(QStringLiteral("lockRemovalResult"));
        order.push_back(result);
        cards.notices.emplace_back(result);
    }
    order.push_back(cards.header);
    std::unordered_map<RepositoryID, Cards::Entry> kept;
    for (const auto& repository : state.repositories) {
        // The lambdas capture the repository by value, so a click acts on the destination as it
        // was at this drawing.
        auto onRemove = [this, repository] { askToRemove(repository); };
        auto onRemoveLock = [this, repository] { askToRemoveLock(repository); };
        Cards::Entry entry{};
        // A card drawn before is taken out of byDestination and updated; whatever is left there
        // after the loop belongs to destinations no longer in the state.
        if (const auto drawn = cards.byDestination.find(repository.id);
            drawn != cards.byDestination.end()) {
            entry = drawn->second;
            cards.byDestination.erase(drawn);
            entry.detail->update(model_, repository, onRemove, onRemoveLock);
        } else {
            entry.detail = new DestinationDetail(model_, repository, onRemove, onRemoveLock);
            entry.card = new Card(22, 14, entry.detail);
            // The card's object name is the id's description, so each card can be found by its
            // destination's id.
            entry.card->setObjectName(QString::fromStdString(repository.id.description()));
        }
        order.push_back(entry.card);
        kept.emplace(repository.id, entry);
    }
    for (const auto& [id, gone] : cards.byDestination) {
        gone.card->hide();
        gone.card->deleteLater();
    }
    cards.byDestination = std::move(kept);

    // Emptying the layout deletes only its items, including the old stretch; the widgets stay
    // alive and are added back in order below.
    while (QLayoutItem* item = cards.column->takeAt(0)) {
        delete item;
    }
    for (QWidget* part : order) {
        cards.column->addWidget(part);
        // A layout shows a part added to a shown list only later, from the event loop.
        part->show();
    }
    // With exactly one destination, the second-copy callout sits below the cards; once the count
    // changes, it is deleted and the member is cleared.
    if (state.repositories.size() == 1) {
        if (!cards.secondCopy) {
            cards.secondCopy = secondCopyCallout([this] { add(); });
        }
        cards.column->addWidget(cards.secondCopy);
        cards.secondCopy->show();
    } else if (cards.secondCopy) {
        QWidget* gone = std::exchange(cards.secondCopy, nullptr);
        gone->hide();
        gone->deleteLater();
    }
    cards.column->addStretch(1);
    if (fresh) {
        page_->setContent(cards.list, true);
    }
}

void DestinationsScreen::askToRemove(const Repository& repository) {
    // Only one removal confirmation is open at a time; a further click while it is open does
    // nothing.
    if (alert_) {
        return;
    }
    // pendingRemoval_ holds the destination until finished fires; WA_DeleteOnClose deletes the box
    // when it closes, and alert_, a QPointer, then reads null.
    pendingRemoval_ = repository;
    auto* alert = new QMessageBox(this);
    alert_ = alert;
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(RemovalTexts::title());
    alert->setText(RemovalTexts::title());
    alert->setInformativeText(RemovalTexts::message(repository));
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QMessageBox::Cancel);
    auto* remove = alert->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("removal.confirm"));
    // Cancel is the default button, so pressing Return does not remove.
    alert->setDefaultButton(QMessageBox::Cancel);
    // finished fires for every way of closing the box; only a click on Remove counts as confirmed.
    connect(alert, &QMessageBox::finished, this,
            [this, alert, remove] { finishRemoval(alert->clickedButton() == remove); });
    fitToTitle(*alert);
    alert->open();
}

void DestinationsScreen::finishRemoval(bool confirmed) {
    // The pending destination is taken and cleared first, so after a cancel, or a second finished,
    // nothing is left pending.
    const auto pending = std::exchange(pendingRemoval_, std::nullopt);
    if (!confirmed || !pending) {
        return;
    }
    // removeRepository returns a failure text or nothing; on success removalFailure_ is cleared,
    // so an older failure notice goes away at the next drawing.
    const auto failure = model_.removeRepository(*pending);
    // The model keeps a destination it could not forget; the screen says so instead of
    // closing the alert as if it had gone.
    removalFailure_ = failure ? std::optional(std::pair(*pending, *failure)) : std::nullopt;
    requestDraw();
}

QMessageBox* DestinationsScreen::lockAlert() const {
    return lockAlert_;
}

void DestinationsScreen::askToRemoveLock(const Repository& repository) {
    const auto& locks = model_.state().staleLocks;
    const auto lock = locks.find(repository.id);
    // Nothing opens while either confirmation is open, while a lock removal is running, or when
    // the model lists no stale lock for this destination.
    if (alert_ || lockAlert_ || lockRemoving_ || lock == locks.end()) {
        return;
    }
    // now is read once, so the question and the explanation tell the same age.
    const auto now = model_.clock()->now();
    auto* alert = new QMessageBox(this);
    lockAlert_ = alert;
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(LockRemovalTexts::alertTitle());
    alert->setText(LockRemovalTexts::question(lock->second, now));
    alert->setInformativeText(LockRemovalTexts::explanation(lock->second, repository, now));
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QMessageBox::Cancel);
    auto* remove = alert->addButton(QStringLiteral("Remove"), QMessageBox::AcceptRole);
    remove->setObjectName(QStringLiteral("lockRemoval.confirm"));
    alert->setDefaultButton(QMessageBox::Cancel);
    connect(alert, &QMessageBox::finished, this, [this, alert, remove, repository] {
        if (alert->clickedButton() != remove) {
            return;
        }
        // lockRemoving_ blocks another request until the result comes back; the previous result is
        // cleared, and the drawing shows the list without its notice.
        lockRemoving_ = repository.id;
        lockResult_.reset();
        // The callback holds the screen through a QPointer, so a result that arrives after the
        // screen is gone is dropped; the age in its sentence is measured when it arrives.
        model_.removeStaleLocks(repository, [screen = QPointer(this), repository](
                                                const AppModel::LockRemovalResult& result) {
            if (screen) {
                screen->finishLockRemoval(
                    repository,
                    LockRemovalTexts::result(repository, result, screen->model_.clock()->now()));
            }
        });
        requestDraw();
    });
    fitToTitle(*alert);
    alert->open();
}

void DestinationsScreen::finishLockRemoval(const Repository& repository, const QString& sentence) {
    // lockRemoving_ is cleared only while it still names this destination.
    if (lockRemoving_ == repository.id) {
        lockRemoving_.reset();
    }
    lockResult_ = std::pair(repository, sentence);
    requestDraw();
}

} // namespace stowlark
