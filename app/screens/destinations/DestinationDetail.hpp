#pragma once

#include "app/screens/destinations/DestinationDetailContent.hpp"

#include <QWidget>
#include <functional>

namespace stowlark {

class AppModel;

/// DestinationDetail is the content of one destination's card: kind and health, name and
/// location, findings, what runs on it now, and the actions on it. Every action is a call
/// into the model, except removal, which it hands to onRemove.
class DestinationDetail : public QWidget {
    Q_OBJECT

public:
    /// DestinationDetail reads the destination's health, activity, outcome and running mark
    /// from the model as it is now; "Remove…" is offered only when onRemove is given, and "Remove
    /// the lock…" only when onRemoveLock is given and the model found a stale lock there.
    DestinationDetail(AppModel& model, const Repository& repository, std::function<void()> onRemove,
                      std::function<void()> onRemoveLock = {}, QWidget* parent = nullptr);

    /// update draws the card's insides again for the destination as the model has it now; the
    /// card stays the same object, and the focus stays on its control (or the nearest one).
    void update(AppModel& model, const Repository& repository, std::function<void()> onRemove,
                std::function<void()> onRemoveLock = {});

    const DestinationDetailContent& content() const { return content_; }

private:
    /// runStarterFor is the control the focus goes to when the control it rested on, "Back up
    /// here" or Stop, is gone from the new insides: Stop while a backup runs, else "Back up
    /// now"; null for any other control, or when neither is there to take it.
    QWidget* runStarterFor(const QString& focusedKey) const;

    DestinationDetailContent content_;
    QWidget* body_ = nullptr;
};

} // namespace stowlark
