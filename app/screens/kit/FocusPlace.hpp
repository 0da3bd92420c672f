#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

namespace stowlark {

/// FocusPlace is where the keyboard focus rests inside a page: the focused control and the
/// stops around it, each known by its object name, else its accessible name, after the names
/// of the containers it lies in (a card named by its destination). A page drawn anew, or a
/// control that disables itself as its work starts, would otherwise let Qt move the focus to
/// the window's first stop, or to the same button of another card, and a screen-reader user
/// would lose their place. The place is the window's own, also while a sheet or an alert over
/// it has the focus: the focus returns there when it closes.
class FocusPlace {
public:
    /// FocusPlace notes the place when the focus rests inside the page; else there is none.
    explicit FocusPlace(const QWidget* page);

    /// holdsFocus tells whether the focus rested inside the page when noted.
    bool holdsFocus() const { return focused_ >= 0; }

    /// focusedKey is the key of the control the focus rested on (its object name, else its
    /// accessible name, after the names of its containers inside the page); empty with none.
    QString focusedKey() const;

    /// release takes the focus from the control, so that the old drawing, as it is hidden,
    /// hands it to no other stop. Qt tells the focus cleared as a focus on that control, which
    /// a screen reader then reads nameless once the old drawing is gone: handOver first.
    void release() const;

    /// handOver gives the focus from the control straight to its place in the new drawing,
    /// shown beside the old one (restore), and releases it only where the new drawing has no
    /// stop to take it; the old drawing can then be hidden.
    void handOver(QWidget* page) const;

    /// restore gives the focus to the same control inside the page (or its new drawing); when
    /// that is disabled by its work, to the holder beside it (markAsFocusHolder), which keeps
    /// it until the control is enabled again; else to the nearest stop after it that takes the
    /// focus, else the nearest before it, never to a control that deletes.
    void restore(QWidget* page) const;

private:
    QPointer<QWidget> focus_;
    std::vector<QString> stops_;
    int focused_ = -1;
};

/// markAsDestructive marks a control that deletes something: a page drawn anew never hands it
/// the focus of a control that went, only the user moves there.
void markAsDestructive(QWidget* widget);

/// markAsFocusHolder lets the widget (a line telling the work under way) hold the focus for the
/// controls beside it while their work disables them; a screen reader then reads the work.
void markAsFocusHolder(QWidget* widget);

/// setEnabledKeepingPlace enables or disables the control; a control that holds the focus as it
/// is disabled hands it to the holder beside it or the nearest stop of the page first, not to
/// the window's first stop, and takes it back from the holder when enabled again.
void setEnabledKeepingPlace(QWidget* control, bool enabled, QWidget* page);

} // namespace stowlark
