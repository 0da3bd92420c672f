#include "app/entry/UnansweredCopyPrompt.hpp"

#include "app/screens/kit/MessageBoxes.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace stowlark {

namespace {

const QString title = QStringLiteral("Stowlark Is Not Responding");

} // namespace

bool askToEndUnansweredCopy() {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Stowlark is already running but is not responding."));
    // A copy ended so stops its restic runs with it; the schedule makes a stopped backup
    // again, and the lock it leaves on this computer is its own dead run's.
    box.setInformativeText(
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
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Stowlark could not end the copy that is already running."));
    box.setInformativeText(QStringLiteral("Restart the computer, then open Stowlark."));
    fitToTitle(box);
    box.exec();
}

} // namespace stowlark
