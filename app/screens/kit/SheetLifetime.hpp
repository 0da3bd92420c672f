#pragma once

#include <QDialog>

namespace stowlark {

/// deleteWhenClosedAndIdle deletes a presented sheet once it is closed and none of its work
/// runs: at its closing when it is idle, else when the work under way has finished, so that
/// the work's result still reaches the model. The sheet tells isWorking() and signals
/// workFinished().
template <typename Sheet> void deleteWhenClosedAndIdle(Sheet* sheet) {
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet] {
        if (!sheet->isWorking()) {
            sheet->deleteLater();
        }
    });
    QObject::connect(sheet, &Sheet::workFinished, sheet, [sheet] {
        if (!sheet->isVisible()) {
            sheet->deleteLater();
        }
    });
}

} // namespace stowlark
