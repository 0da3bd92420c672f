#pragma once

#include <QWidget>

namespace stowlark {

class AcknowledgementsView;

/// AcknowledgementsWindow is the window that "About Stowlark" and "Acknowledgements" open:
/// made once, centred on the screen at its first showing; closing it only hides it, so the
/// next command shows the same window with the same component chosen.
class AcknowledgementsWindow : public QWidget {
    Q_OBJECT

public:
    /// AcknowledgementsWindow takes the view as its content.
    explicit AcknowledgementsWindow(AcknowledgementsView* view, QWidget* parent = nullptr);

    /// bringForward shows the window in front of the others, as the one with the keyboard.
    void bringForward();

    AcknowledgementsView* view() const { return view_; }

private:
    AcknowledgementsView* view_;
    bool hasBeenShown_ = false;
};

} // namespace stowlark
