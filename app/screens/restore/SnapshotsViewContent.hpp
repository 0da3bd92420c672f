#pragma once

#include "core/system/Date.hpp"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace stowlark {

struct BrowsedItem;

/// SnapshotsBody is what the restore screen shows between its header and its footer.
enum class SnapshotsBody { progress, error, list };

/// snapshotsBody is the body for the browsing model's state: the progress indicator only
/// while a listing is read with nothing listed, else the error while there is one, else
/// the list.
SnapshotsBody snapshotsBody(bool isLoading, bool hasItems, bool hasError);

/// BrowsedRow is one row of the restore screen's file list, as drawn and as announced.
struct BrowsedRow {
    /// symbol is "folder", "link" for a symbolic link, or "doc".
    QString symbol;
    /// name is the item's name as stored.
    QString name;
    QString accessibleName;
    QString accessibleHint;
    /// opens is true for a folder, which Return or a double click opens.
    bool opens = false;

    bool operator==(const BrowsedRow&) const = default;
};

/// browsedRow is the row of an item, its size aside.
BrowsedRow browsedRow(const BrowsedItem& item);

/// rowSize is the size a row shows, in the locale's byte style: only for a file, not a
/// folder, whose size is known.
std::optional<QString> rowSize(const BrowsedItem& item, const std::string& localeName = {});

/// versionTitles are the version picker's rows: each time in the locale's abbreviated date
/// style and short time style, in the time zone given, or the user's when none is.
QStringList versionTitles(const std::vector<Date>& times, const std::string& localeName = {},
                          const std::string& timeZone = {});

/// namedByComputer adds to each version's title the computer that made it, where that is not
/// this computer: a backup connected from another computer holds that computer's versions,
/// and one that several computers back up to holds each one's apart.
QStringList namedByComputer(QStringList titles,
                            const std::vector<std::optional<std::string>>& computers,
                            const std::string& thisComputer);

/// trailText is the footer's trail text: the last entry, or nothing at a version's top level.
/// Search hits cut at the search limit say so, lest they read as all there is.
std::optional<QString> trailText(const std::vector<std::string>& breadcrumbs,
                                 bool searchWasTruncated = false);

/// matchesSentence is told as a search's hits arrive, which the list would leave silent until
/// the focus reached it: how many rows match the query as it was searched, and whether the
/// search stopped at its limit.
QString matchesSentence(const std::string& query, std::size_t count, bool wasTruncated);

/// footerStatus is the footer's status line: a restore under way, else how the last one went,
/// else nothing. It is what the keyboard rests on while "Restore selected…" is disabled by its
/// restore, and it tells the work.
std::optional<QString> footerStatus(bool isRestoring,
                                    const std::optional<std::string>& restoreStatus);

/// shownVersionSentence is told when Return confirms a picker's choice, once its listing has
/// arrived: the version the list shows, by its picker title, or why none shows.
QString shownVersionSentence(const std::optional<QString>& shownTitle, bool failed);

/// selectedSentence is told when Return selects a row, which Qt's list tells no screen reader.
QString selectedSentence(const QString& name);

/// deselectedSentence is told when a key drops rows that Return selected: the row's name, or
/// how many rows, when several went at once.
QString deselectedSentence(const QStringList& names);

/// selectedRows are the rows of the listing that the selection names, in listing order: what
/// "Restore selected…" restores. The selection may also name rows of other folders, which are
/// neither shown nor restored.
std::vector<BrowsedItem> selectedRows(const std::vector<BrowsedItem>& rows,
                                      const std::set<std::string>& selection);

/// shownSelectedRows are the positions of the rows of the listing that the selection names, in
/// listing order. A folder's listing (shownFolder) holds only what lies directly in that
/// folder, so a selection that names nothing there is answered without a look at the rows: a
/// folder of 100,000 files is not walked at each change of the screen.
std::vector<std::size_t> shownSelectedRows(const std::vector<BrowsedItem>& rows,
                                           const std::set<std::string>& selection,
                                           const std::optional<std::string>& shownFolder);

/// canRestore is whether "Restore selected…" is enabled: a row of the listing selected, no
/// restore running and the listing of the version the picker shows.
bool canRestore(const std::vector<BrowsedItem>& rows, const std::set<std::string>& selection,
                const std::optional<std::string>& shownFolder, bool isRestoring,
                bool showsChosenVersion);

} // namespace stowlark
