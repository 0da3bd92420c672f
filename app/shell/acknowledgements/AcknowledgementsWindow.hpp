#pragma once

#include <QWidget>

namespace stowlark {

class AcknowledgementsView;

/// AcknowledgementsWindow is the window that "About Stowlark" and "Acknowledgements" open:
/// made once, opened over the main window; Escape, Ctrl+W and the title bar only hide it, so the
/// next command shows the same window with the same component chosen.
class AcknowledgementsWindow : public QWidget {
    Q_OBJECT

public:
    /// AcknowledgementsWindow takes the view as its content.
    explicit AcknowledgementsWindow(AcknowledgementsView* view, QWidget* parent = nullptr);

    /// bringForward shows the window in front of the others, as the one with the keyboard;
    /// a hidden window opens over the anchor when it is shown.
    void bringForward(const QWidget* anchor = nullptr);

    AcknowledgementsView* view() const { return view_; }

private:
    AcknowledgementsView* view_;
};

} // namespace stowlark
