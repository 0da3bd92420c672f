#pragma once

#include <QListView>
#include <array>
#include <vector>

namespace stowlark {

class ProofEntriesModel;

/// ProofEntriesList is the Proof screen's list of what has been checked: one row per entry, its
/// passed, failed or neutral mark (hidden from assistive technologies) beside its sentence in
/// the body font, wrapped, 16 between rows. The rows are drawn as they come into sight; the
/// list is as tall as its rows, and the page around it scrolls, to the current row too. The
/// list is a stop of the keyboard whose arrows read the rows one by one.
class ProofEntriesList final : public QListView {
    Q_OBJECT
public:
    /// ProofEntriesList shows the model's rows; the model becomes the list's.
    explicit ProofEntriesList(ProofEntriesModel* model, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// rowHeight is the height of the row at the width: its wrapped sentence or its mark,
    /// whichever is taller, and the space before the next row. Wrapping every sentence is the
    /// list's dearest work, and each pass of a layout asks for it: it is done once per width.
    int rowHeight(int row, int width) const;
    /// leastHeight is the least height of so many rows at any width, each one line tall: what
    /// is known of the list's height before any sentence is wrapped.
    static int leastHeight(int rows);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// Heights are the rows' heights at one width, as far as measured; -1 where not yet.
    struct Heights {
        int width = -1;
        std::vector<int> rows;
    };
    /// heights_ keeps two widths, the latest first: a page that scrolls lays the list out with
    /// and without room for its scroll bar, back and forth, before it settles.
    mutable std::array<Heights, 2> heights_;
    void forgetHeights();
};

} // namespace stowlark
