#pragma once

#include "core/model/Identifiers.hpp"
#include "core/model/Repository.hpp"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QPushButton;
class QScrollArea;

namespace stowlark {

class AppModel;
class BackgroundWork;
class FileDialogs;
class PartTurns;

/// HealthView is the Proof screen: for one destination at a time its health and findings, its
/// last 30 days, what runs on it now, the buttons that check it or test a restore at once, the
/// list of what has been checked, and the export of the verification report as a PDF.
class HealthView : public QWidget {
    Q_OBJECT
public:
    /// HealthView asks the chooser where to save a report.
    HealthView(AppModel& model, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~HealthView() override;

    /// exportReport saves the report of the destination shown where the user chooses.
    void exportReport();
    /// select shows a destination, as picking its segment does.
    void select(const RepositoryID& repository);

    std::optional<QString> exportMessage() const { return exportMessage_; }
    /// content is the page shown now: the empty state or the scrolling proof.
    QWidget* content() const { return content_; }
    /// pageComplete is whether every part of the page is made and filled; the scrolling proof
    /// is made over several turns of the event loop, and takes the entries of a change on a
    /// turn of their own, so that neither holds the window still for more than a frame.
    bool pageComplete() const;

signals:
    /// pageDrawn tells that the page has become complete, once made and again once it shows
    /// a change of the model or of the destination shown whole.
    void pageDrawn();

private:
    struct Drawn;
    struct Parts;

    /// modelChanged draws the page again when what it shows of the model changed.
    void modelChanged();
    /// draw brings the page to what the model and the choice of destination are now, changing
    /// only the parts that differ from what it shows.
    void draw();
    /// showContent puts the empty state or the scrolling proof in place of what was shown.
    void showContent(QWidget* content);
    /// makePage makes the scrolling proof's frame and picker; its other parts follow, one a
    /// turn, each filled before it shows.
    void makePage();
    void placeHealth(const Repository& repository);
    void placeTimeline(const Repository& repository);
    void makeActions();
    void drawActions(const Drawn* before, const Drawn& next);
    void makeChecked();
    /// prepareEntries has the entries of the list read, and shows the scroll bar they will
    /// need, on turns before showEntries shows them (and makes the list, the first time).
    bool prepareEntries();
    /// readEntries reads the entries of the destination shown on a thread of its own; the list
    /// is due again once they are read.
    void readEntries();
    void showEntries();
    /// pageWillScroll is whether the list made with the entries read will make the page scroll;
    /// showScrollBar shows its scroll bar ahead of the list, until the turn after the list's.
    bool pageWillScroll() const;
    void showScrollBar();
    void drawExportMessage();
    /// holdEntries has the list wait for the entries of a change, of the destination shown
    /// before where sameDestination.
    void holdEntries(bool sameDestination);
    /// drawEntries shows the entries read into Parts::entriesRead.
    void drawEntries(const Drawn& next);
    QWidget* makePicker(const std::vector<Repository>& repositories);
    std::optional<Repository> shownRepository() const;

    AppModel& model_;
    FileDialogs& dialogs_;
    std::optional<RepositoryID> selected_;
    std::optional<QString> exportMessage_;
    QPointer<QWidget> content_;
    std::unique_ptr<Drawn> drawn_;
    std::unique_ptr<Parts> parts_;
    /// Part is a part of the scrolling proof that a turn of its own makes or draws.
    enum Part : std::size_t { healthPart, timelinePart, actionsPart, checkedPart };
    /// turns_ makes and draws the parts once the event loop has done what the last one asked of
    /// it (its layout and paint) and the timers due meanwhile: a call posted instead would run
    /// in the same pass as that work, and the window would stand still for all of it.
    PartTurns* turns_ = nullptr;
    std::unique_ptr<BackgroundWork> work_;
    std::uint64_t entriesReadings_ = 0;
};

} // namespace stowlark
