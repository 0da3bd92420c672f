#pragma once

#include "core/model/Repository.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QMessageBox;

namespace stowlark {

class AppModel;
class ToolbarPage;

/// DestinationsScreen is the section "Where it's kept": one card per destination with its
/// status and actions, what a destination is, the nudge towards a second one, and the
/// confirmed removal of one. It owns no data; it is drawn again whenever what it shows of the
/// model changes.
class DestinationsScreen : public QWidget {
    Q_OBJECT

public:
    /// DestinationsScreen runs addDestination, given itself, for each of its add actions; the
    /// caller presents the add-destination sheet over it.
    DestinationsScreen(AppModel& model, std::function<void(QWidget*)> addDestination,
                       QWidget* parent = nullptr);
    ~DestinationsScreen() override;

    /// removalAlert is the confirmation shown while a removal waits, or null.
    QMessageBox* removalAlert() const;
    /// pendingRemoval is the destination whose removal waits for confirmation.
    const std::optional<Repository>& pendingRemoval() const { return pendingRemoval_; }
    /// lockAlert is the confirmation shown while the removal of a lock waits, or null.
    QMessageBox* lockAlert() const;

private:
    struct Drawn;

    void add();
    void modelChanged();
    void requestDraw();
    void draw();
    /// drawList draws the list into the content it has, in place: each destination keeps its
    /// card from one drawing to the next, so that a screen reader does not read it whole again
    /// at the next focus inside it. A new list is made only where there was none.
    void drawList();
    void askToRemove(const Repository& repository);
    void finishRemoval(bool confirmed);
    void askToRemoveLock(const Repository& repository);
    void finishLockRemoval(const Repository& repository, const QString& sentence);

    AppModel& model_;
    std::function<void(QWidget*)> addDestination_;
    ToolbarPage* page_;
    std::unique_ptr<Drawn> drawn_;
    struct Cards;
    std::unique_ptr<Cards> cards_;
    bool drawQueued_ = false;
    std::optional<Repository> pendingRemoval_;
    QPointer<QMessageBox> alert_;
    /// removalFailure_ is the last removal that could not be saved, with the model's text.
    std::optional<std::pair<Repository, std::string>> removalFailure_;
    QPointer<QMessageBox> lockAlert_;
    /// lockRemoving_ is the destination whose lock is being removed.
    std::optional<RepositoryID> lockRemoving_;
    /// lockResult_ says how the last removal of a lock went, and where.
    std::optional<std::pair<Repository, QString>> lockResult_;
};

} // namespace stowlark
