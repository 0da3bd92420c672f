#include "app/screens/proof/HealthView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/FindingRow.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/kit/StatusViewContent.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/proof/ProofContent.hpp"
#include "app/screens/proof/ProofEntriesList.hpp"
#include "app/screens/proof/ProofEntriesModel.hpp"
#include "app/screens/status/StateHeadline.hpp"
#include "app/screens/status/TimelineSection.hpp"
#include "core/system/Clock.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace stowlark {

/// Drawn is what the page shows of the model. The page, with its three history queries, is made
/// again only when it differs, not for every progress report of a running backup: the history
/// changes only with a finished task or a refresh, which change these too.
struct HealthView::Drawn {
    std::vector<Repository> repositories;
    std::optional<HealthAssessment> assessment;
    std::optional<ProofTimeline> timeline;
    ActivityRowContent activity;

    static Drawn of(const AppModelState& state, const std::optional<RepositoryID>& selected,
                    Date now) {
        Drawn drawn{state.repositories, std::nullopt, std::nullopt, {}};
        const auto repository = currentRepository(state.repositories, selected);
        if (!repository) {
            return drawn;
        }
        const auto entryOf = [&](const auto& map) {
            const auto found = map.find(repository->id);
            return found == map.end() ? std::nullopt : std::optional(found->second);
        };
        drawn.assessment = entryOf(state.assessments);
        drawn.timeline = entryOf(state.timelineByRepository);
        drawn.activity =
            activityRowContent(entryOf(state.activity), entryOf(state.lastOutcome), now);
        return drawn;
    }
    bool operator==(const Drawn&) const = default;
};

namespace {

QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* headlineRow(const HealthAssessment& assessment) {
    const HealthBadgeContent badge = healthBadgeContent(assessment.state, true);
    const QString name = *badge.title;
    const QString headline = QString::fromStdString(assessment.headline);
    auto* row = new StateHeadline(badge.symbol, tint(assessment.state), name, headline,
                                  name + QStringLiteral(". ") + headline);
    row->setObjectName(QStringLiteral("healthHeadline"));
    return row;
}

QWidget* healthCard(const AppModelState& state, const Repository& repository) {
    auto* content = new QWidget;
    auto* layout = column(content, 22);
    if (const auto assessment = state.assessments.find(repository.id);
        assessment != state.assessments.end()) {
        layout->addWidget(headlineRow(assessment->second));
        for (const HealthFinding& finding : assessment->second.findings) {
            auto* row = new FindingRow(finding);
            row->setObjectName(QString::fromUtf8(finding.id().data(),
                                                 static_cast<qsizetype>(finding.id().size())));
            layout->addWidget(row);
        }
    }
    if (const auto timeline = state.timelineByRepository.find(repository.id);
        timeline != state.timelineByRepository.end() && !timeline->second.days().empty()) {
        layout->addWidget(new Divider);
        layout->addWidget(new TimelineSection(timeline->second));
    }
    auto* card = new Card(22, 18, content);
    card->setObjectName(QStringLiteral("healthCard"));
    return card;
}

QPushButton* proofButton(const QString& title, const QString& help, bool busy) {
    auto* button = new QPushButton(title);
    button->setToolTip(help);
    button->setAccessibleName(title);
    button->setEnabled(!busy);
    return button;
}

} // namespace

HealthView::HealthView(AppModel& model, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Proof"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageTitleBar(windowTitle()));
    rebuild();
    connect(&model_, &AppModel::stateChanged, this, &HealthView::modelChanged);
}

HealthView::~HealthView() = default;

void HealthView::select(const RepositoryID& repository) {
    selected_ = repository;
    rebuild();
}

void HealthView::modelChanged() {
    if (!drawn_ || *drawn_ != Drawn::of(model_.state(), selected_, model_.clock()->now())) {
        rebuild();
    }
}

void HealthView::rebuild() {
    drawn_ = std::make_unique<Drawn>(Drawn::of(model_.state(), selected_, model_.clock()->now()));
    if (model_.state().repositories.empty()) {
        showContent(new EmptyStateView(QStringLiteral("checkmark.seal"),
                                       QStringLiteral("Nothing to prove yet"),
                                       QStringLiteral("Once a backup has run, Stowlark starts "
                                                      "checking it and testing restores, and the "
                                                      "results appear here.")));
        return;
    }
    auto* scroll = qobject_cast<QScrollArea*>(content_.data());
    if (!scroll) {
        scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The controls inside are the stops; the area scrolls to the one that takes focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        // The pages follow one another in one holder, where a new page shows beside the old
        // one while the keyboard goes over to it.
        auto* pages = new QWidget;
        auto* column = new QVBoxLayout(pages);
        column->setContentsMargins(0, 0, 0, 0);
        scroll->setWidget(pages);
        showContent(scroll);
    }
    // The page is drawn anew at every change of the model; the reader keeps their place in it,
    // and the keyboard its control (or, while a check or drill disables it, the line telling
    // that work, until it ends).
    const int offset = scroll->verticalScrollBar()->value();
    QLayout* pages = scroll->widget()->layout();
    QWidget* old = pages->count() > 0 ? pages->itemAt(0)->widget() : nullptr;
    const FocusPlace place(old);
    QWidget* page = makePage();
    pages->addWidget(page);
    page->show();
    // Straight from the old page's control to the new one's: the old page, hidden with the
    // focus, would hand it to the window's first stop, and a focus cleared is told as a focus
    // on the control about to go.
    place.handOver(page);
    if (old) {
        pages->removeWidget(old);
        old->hide();
        // The old page goes later, out of the view: the button whose click led here may lie
        // on it.
        old->setParent(nullptr);
        old->deleteLater();
    }
    QTimer::singleShot(0, scroll,
                       [scroll, offset] { scroll->verticalScrollBar()->setValue(offset); });
}

void HealthView::showContent(QWidget* content) {
    content->setObjectName(QStringLiteral("proofContent"));
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content);
}

QWidget* HealthView::makePage() {
    const AppModelState& state = model_.state();
    const Repository repository = *currentRepository(state.repositories, selected_);
    const bool busy = state.activity.contains(repository.id);

    auto* page = new PageBackground;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(22);

    if (state.repositories.size() >= 2) {
        auto* picker = new QWidget;
        picker->setObjectName(QStringLiteral("destinationPicker"));
        auto* segments = new QHBoxLayout(picker);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        auto* group = new QButtonGroup(picker);
        for (const Repository& destination : state.repositories) {
            // A button reads "&" as the mark of its shortcut letter; a name shows it as typed.
            auto* segment = new QPushButton(QString::fromStdString(destination.name)
                                                .replace(QLatin1Char('&'), QStringLiteral("&&")));
            segment->setObjectName(QString::fromStdString(destination.id.description()));
            segment->setCheckable(true);
            segment->setChecked(selected_ == destination.id);
            group->addButton(segment);
            connect(segment, &QPushButton::clicked, this,
                    [this, id = destination.id] { select(id); });
            segments->addWidget(segment);
        }
        segments->addStretch(1);
        markAsContainer(picker, QStringLiteral("Destination"));
        layout->addWidget(picker);
    }

    layout->addWidget(healthCard(state, repository));

    auto* actions = new QWidget;
    auto* actionColumn = column(actions, 10);
    const auto entryOf = [&](const auto& map) {
        const auto found = map.find(repository.id);
        return found == map.end() ? std::nullopt : std::optional(found->second);
    };
    actionColumn->addWidget(new DestinationActivityRow(
        entryOf(state.activity), entryOf(state.lastOutcome), model_.clock()->now()));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* check =
        proofButton(QStringLiteral("Check the backup"),
                    QStringLiteral("Confirms every file the backup refers to is present"), busy);
    check->setObjectName(QStringLiteral("checkBackup"));
    connect(check, &QPushButton::clicked, this,
            [this, repository] { model_.startCheck(repository, false); });
    auto* deep =
        proofButton(QStringLiteral("Deep check"),
                    deepCheckDescription(repository.backend.isNetworked(),
                                         state.fullReadRepositories.contains(repository.id)),
                    busy);
    deep->setObjectName(QStringLiteral("deepCheck"));
    connect(deep, &QPushButton::clicked, this,
            [this, repository] { model_.startCheck(repository, true); });
    auto* drill = proofButton(QStringLiteral("Test a restore"),
                              QStringLiteral("Takes real files out of the backup and compares "
                                             "them with the originals"),
                              busy);
    drill->setObjectName(QStringLiteral("testRestore"));
    connect(drill, &QPushButton::clicked, this,
            [this, repository] { model_.startDrill(repository); });
    auto* exporting = new QPushButton(
        symbolIcon(QStringLiteral("square.and.arrow.up"), palette().color(QPalette::ButtonText)),
        QStringLiteral("Export report…"));
    exporting->setObjectName(QStringLiteral("exportReport"));
    exporting->setAccessibleName(QStringLiteral("Export report"));
    exporting->setAccessibleDescription(
        QStringLiteral("Saves a PDF of everything that has been verified"));
    connect(exporting, &QPushButton::clicked, this, &HealthView::exportReport);
    for (QPushButton* button : {check, deep, drill}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(exporting);
    actionColumn->addLayout(buttons);
    layout->addWidget(actions);

    auto* list = new QWidget;
    auto* listLayout = column(list, 16);
    if (exportMessage_) {
        auto* message =
            new KitLabel(*exportMessage_, TextStyle::callout, {}, Foreground::secondary);
        message->setObjectName(QStringLiteral("exportMessage"));
        message->setWordWrap(true);
        listLayout->addWidget(message);
    }
    const auto entries = proofEntries(model_.history(), repository.id);
    if (entries.empty()) {
        const bool backedUpFromHere =
            std::ranges::any_of(model_.state().sourceSets, [&](const SourceSet& set) {
                return set.backsUpInto(repository.id);
            });
        auto* nothing = new KitLabel(nothingCheckedSentence(backedUpFromHere), TextStyle::body, {},
                                     Foreground::secondary);
        nothing->setWordWrap(true);
        listLayout->addWidget(nothing);
    }
    if (!entries.empty()) {
        listLayout->addWidget(new ProofEntriesList(new ProofEntriesModel(entries)));
    }
    auto* checked = new QWidget;
    auto* checkedLayout = column(checked, 10);
    checkedLayout->addWidget(new SectionHeader(QStringLiteral("What has been checked")));
    auto* listCard = new Card(22, 14, list);
    listCard->setObjectName(QStringLiteral("checkedList"));
    checkedLayout->addWidget(listCard);
    layout->addWidget(checked);
    layout->addStretch(1);
    return page;
}

void HealthView::exportReport() {
    const AppModelState& state = model_.state();
    const auto repository = currentRepository(state.repositories, selected_);
    if (!repository) {
        return;
    }
    const auto found = state.assessments.find(repository->id);
    if (found == state.assessments.end()) {
        return;
    }
    // The dialog runs its own event loop, in which the model may refresh and this screen may be
    // replaced and deleted: what the report needs is taken now, and the file the user chose is
    // still written.
    const HealthAssessment assessment = found->second;
    AppModel& model = model_;
    const QPointer<HealthView> self = this;
    const auto file = dialogs_.chooseSaveFile(this, proofReportFileName(*repository),
                                              QStringLiteral("PDF document (*.pdf)"));
    if (!file) {
        return;
    }
    const auto context =
        proofReportContext(*repository, assessment, proofEntries(model.history(), repository->id),
                           model.clock()->now());
    const QString message = writeProofReport(context, QFile::encodeName(*file).toStdString());
    if (!self) {
        return;
    }
    exportMessage_ = message;
    rebuild();
}

} // namespace stowlark
