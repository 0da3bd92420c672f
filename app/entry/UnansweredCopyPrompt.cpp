#include "app/entry/UnansweredCopyPrompt.hpp"

#include "app/screens/kit/MessageBoxes.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace stowlark {

namespace {

// prepare gives a box the title both windows share, and its texts.
void prepare(QMessageBox& box, QMessageBox::Icon icon, const QString& text,
             const QString& informativeText) {
    box.setIcon(icon);
    box.setWindowTitle(QStringLiteral("Stowlark Is Not Responding"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
}

} // namespace

bool askToEndUnansweredCopy() {
    QMessageBox box;
    // A copy ended so stops its restic runs with it; the schedule makes a stopped backup
    // again, and the lock it leaves on this computer is its own dead run's.
    prepare(box, QMessageBox::Warning,
            QStringLiteral("Stowlark is already running but is not responding."),
            QStringLiteral("End it to start Stowlark again: a backup it is making stops and runs "
                           "again on schedule. Or quit and leave it running."));
    auto* end = box.addButton(QStringLiteral("End and Start Again"), QMessageBox::AcceptRole);
    end->setObjectName(QStringLiteral("unansweredCopy.end"));
    auto* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("unansweredCopy.quit"));
    box.setDefaultButton(quit);
    box.setEscapeButton(quit);
    fitToTitle(box);
    box.exec();
    return box.clickedButton() == end;
}

void tellUnansweredCopyRemains() {
    QMessageBox box;
    prepare(box, QMessageBox::Critical,
            QStringLiteral("Stowlark could not end the copy that is already running."),
            QStringLiteral("Restart the computer, then open Stowlark."));
    fitToTitle(box);
    box.exec();
}

} // namespace stowlark
