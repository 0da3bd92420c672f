/*
 * Lists the folders to be backed up as rows and the cloud findings as callouts, under a button for
 * choosing other folders. The paths and findings live in OnboardingFlow. showFolders rebuilds both
 * lists from the flow when the panel is made and again after each accepted choice.
 */
#include "app/screens/onboarding/SourcesPanel.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

namespace {

QWidget* folderRow(const QString& path) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sourceRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        new SymbolView(QStringLiteral("folder"), pixelSize(TextStyle::body), Palette::accent()));
    auto* label = new KitLabel(path, TextStyle::body);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label, 1);
    // The row's single text reads "Will back up " followed by the path.
    markAsOneElement(row, QStringLiteral("Will back up ") + path);
    return row;
}

// Takes items from the front until the layout is empty, deleting each item's widget and the item.
// Items that are not widgets give a null widget, and deleting a null pointer does nothing.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

SourcesPanel::SourcesPanel(OnboardingFlow& flow, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), flow_(flow), dialogs_(dialogs) {
    setObjectName(QStringLiteral("sourcesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(12);
    layout->addLayout(rows_);
    choose_ = new QPushButton(QStringLiteral("Choose different folders…"));
    choose_->setObjectName(QStringLiteral("chooseSources"));
    choose_->setAccessibleDescription(QStringLiteral("Opens a folder chooser"));
    // Without auto-default, focusing this button does not make it the dialog's default, so Return
    // keeps pressing the step's primary button.
    choose_->setAutoDefault(false);
    connect(choose_, &QPushButton::clicked, this, &SourcesPanel::chooseSources);
    layout->addWidget(choose_, 0, Qt::AlignLeft);
    callouts_ = new QVBoxLayout;
    callouts_->setSpacing(12);
    layout->addLayout(callouts_);
    showFolders();
}

void SourcesPanel::chooseSources() {
    const QStringList chosen = dialogs_.chooseFolders(
        window(), {.message = QStringLiteral("Choose the folders to protect"),
                   .prompt = {},
                   .multiple = true,
                   .canCreateFolders = false});
    // If the dialog is cancelled or returns nothing, the current sources and lists stay as they
    // are.
    if (chosen.isEmpty()) {
        return;
    }
    // The flow is updated first, and the lists are then rebuilt from what the flow reports, not
    // from the raw dialog result.
    flow_.chooseSources(localPaths(chosen));
    showFolders();
}

void SourcesPanel::showFolders() {
    clear(rows_);
    clear(callouts_);
    for (const auto& path : flow_.sourcePaths()) {
        rows_->addWidget(folderRow(QString::fromStdString(path)));
    }
    // Each finding becomes one callout with its message and suggestion; with no findings the
    // callout list stays empty.
    for (const auto& finding : flow_.cloudFindings()) {
        auto* callout =
            new CalloutBox(QStringLiteral("icloud.slash"), QString::fromStdString(finding.message),
                           QString::fromStdString(finding.suggestion));
        callout->setObjectName(QStringLiteral("cloudFinding"));
        callouts_->addWidget(callout);
    }
}

} // namespace stowlark
