#pragma once

#include <QListView>

namespace stowlark {

class ProofEntriesModel;

/// ProofEntriesList is the Proof screen's list of what has been checked: one row per entry, its
/// passed, failed or neutral mark (hidden from assistive technologies) beside its sentence in
/// the body font, wrapped, 16 between rows. The rows are drawn as they come into sight; the
/// list is as tall as its rows, and the page around it scrolls.
class ProofEntriesList final : public QListView {
    Q_OBJECT
public:
    /// ProofEntriesList shows the model's rows; the model becomes the list's.
    explicit ProofEntriesList(ProofEntriesModel* model, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace stowlark
