/*
 * Pure functions that turn the browsing model's state into what the restore screen shows and says:
 * which body fills the screen, each row's symbol, name, size and spoken label, the version
 * picker's titles, the footer's texts and the sentences told to a screen reader. None keeps state
 * between calls; the screen calls them again as it shows each change. The selection helpers take a
 * std::set of stored paths, whose byte order lets a folder's direct entries be found by a range
 * scan instead of a walk over every row.
 */
#include "app/screens/restore/SnapshotsViewContent.hpp"

#include "app/screens/restore/BrowserModel.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"
#include "proof/browsing/BrowsedItem.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace stowlark {

SnapshotsBody snapshotsBody(bool isLoading, bool hasItems, bool hasError) {
    // Loading with rows already listed falls through, so those rows, or an error if there is one,
    // stay shown instead of the indicator.
    if (isLoading && !hasItems) {
        return SnapshotsBody::progress;
    }
    return hasError ? SnapshotsBody::error : SnapshotsBody::list;
}

BrowsedRow browsedRow(const BrowsedItem& item) {
    BrowsedRow row;
    row.name = QString::fromStdString(item.name);
    row.opens = item.isDirectory;
    // Folders return here without the link check, so only files are told apart as link or
    // document.
    if (item.isDirectory) {
        row.symbol = QStringLiteral("folder");
        row.accessibleName = QStringLiteral("Folder ") + row.name;
        row.accessibleHint = QStringLiteral("Press Return or double-click to open");
        return row;
    }
    row.symbol = item.isSymlink() ? QStringLiteral("link") : QStringLiteral("doc");
    row.accessibleName = QStringLiteral("File ") + row.name;
    row.accessibleHint = QStringLiteral("Select to restore");
    return row;
}

std::optional<QString> rowSize(const BrowsedItem& item, const std::string& localeName) {
    // A file whose size is unknown shows no size rather than a zero.
    if (item.isDirectory || !item.size) {
        return std::nullopt;
    }
    return QString::fromStdString(ProgressFormatter::bytes(*item.size, localeName));
}

QStringList namedByComputer(QStringList titles,
                            const std::vector<std::optional<std::string>>& computers,
                            const std::string& thisComputer) {
    for (qsizetype index = 0; index < titles.size(); ++index) {
        // computers must hold at least as many entries as titles: at() throws std::out_of_range
        // otherwise.
        const auto& computer = computers.at(static_cast<std::size_t>(index));
        // An absent or empty name, or this computer's own, leaves the title as it is; a version
        // from computer A reads as its title plus " — from “A”".
        if (computer && !computer->empty() && *computer != thisComputer) {
            titles[index] += QStringLiteral(" — from “") + QString::fromStdString(*computer) +
                             QStringLiteral("”");
        }
    }
    return titles;
}

QStringList versionTitles(const std::vector<Date>& times, const std::string& localeName,
                          const std::string& timeZone) {
    const icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    // One formatter for all rows: a destination may hold thousands of versions.
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // With an empty time zone the formatter keeps ICU's default zone.
    if (format && !timeZone.empty()) {
        format->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    }
    QStringList titles;
    titles.reserve(static_cast<qsizetype>(times.size()));
    for (const Date time : times) {
        if (!format) {
            // Should ICU offer no formatter, the version still reads, in its RFC 3339 form.
            titles.push_back(QString::fromStdString(formatInternetDateTime(time)));
            continue;
        }
        icu::UnicodeString text;
        // ICU takes milliseconds since the epoch, so seconds are scaled: 1.5 s becomes 1500.0.
        format->format(unixSeconds(time) * 1000.0, text);
        // UnicodeString holds UTF-16 units, as QChar does, so its buffer is copied straight into a
        // QString of length() units.
        titles.push_back(QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length()));
    }
    return titles;
}

std::optional<QString> trailText(const std::vector<std::string>& breadcrumbs,
                                 bool searchWasTruncated) {
    if (breadcrumbs.empty()) {
        return std::nullopt;
    }
    // Only the last breadcrumb is shown, not the whole trail.
    auto text = QString::fromStdString(breadcrumbs.back());
    if (searchWasTruncated) {
        text += QStringLiteral(" — only the first %1 matches").arg(BrowserModel::searchLimit);
    }
    return text;
}

QString matchesSentence(const std::string& query, std::size_t count, bool wasTruncated) {
    const QString quoted =
        QStringLiteral("“") + QString::fromStdString(query) + QStringLiteral("”");
    // No matches is told plainly even when the search was cut short.
    if (count == 0) {
        return QStringLiteral("No files match ") + quoted + QStringLiteral(".");
    }
    // Truncation comes before the singular form: 500 hits cut short read "The first 500 files that
    // match “x” are listed."
    if (wasTruncated) {
        return QStringLiteral("The first %1 files that match ").arg(count) + quoted +
               QStringLiteral(" are listed.");
    }
    if (count == 1) {
        return QStringLiteral("1 file matches ") + quoted + QStringLiteral(".");
    }
    return QStringLiteral("%1 files match ").arg(count) + quoted + QStringLiteral(".");
}

std::optional<QString> footerStatus(bool isRestoring,
                                    const std::optional<std::string>& restoreStatus) {
    // A restore under way hides how the previous one ended until it finishes.
    if (isRestoring) {
        return QStringLiteral("Restoring…");
    }
    if (restoreStatus) {
        return QString::fromStdString(*restoreStatus);
    }
    return std::nullopt;
}

QString shownVersionSentence(const std::optional<QString>& shownTitle, bool failed) {
    if (failed) {
        return QStringLiteral("Could not read the backup.");
    }
    if (!shownTitle) {
        return QStringLiteral("There is no version to show.");
    }
    return QStringLiteral("Showing the version of ") + *shownTitle + QStringLiteral(".");
}

QString selectedSentence(const QString& name) {
    return QStringLiteral("“") + name + QStringLiteral("” selected.");
}

QString deselectedSentence(const QStringList& names) {
    // Any other count takes the plural form, so an empty list reads "0 items no longer selected."
    if (names.size() == 1) {
        return QStringLiteral("“") + names.front() + QStringLiteral("” no longer selected.");
    }
    return QString::number(names.size()) + QStringLiteral(" items no longer selected.");
}

std::vector<BrowsedItem> selectedRows(const std::vector<BrowsedItem>& rows,
                                      const std::set<std::string>& selection) {
    std::vector<BrowsedItem> chosen;
    if (selection.empty()) {
        return chosen;
    }
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(chosen),
                 [&](const BrowsedItem& row) { return selection.contains(row.storedPath); });
    return chosen;
}

namespace {

/// namesARowOf is whether the selection names something that lies directly in the folder.
bool namesARowOf(const std::set<std::string>& selection, const std::string& folder) {
    // The slash keeps a sibling out: "docs" becomes "docs/", which "docs/a" starts with and
    // "docs2/a" does not.
    const std::string inside = folder.ends_with('/') ? folder : folder + '/';
    // The set is in byte order: what lies under the folder follows its path and a slash.
    for (auto path = selection.lower_bound(inside);
         path != selection.end() && path->starts_with(inside); ++path) {
        // No further slash after the prefix means a direct entry; "docs/a/b" lies deeper and is
        // skipped.
        if (path->find('/', inside.size()) == std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::size_t> shownSelectedRows(const std::vector<BrowsedItem>& rows,
                                           const std::set<std::string>& selection,
                                           const std::optional<std::string>& shownFolder) {
    std::vector<std::size_t> shown;
    // Without a shown folder (a search's hits or a version's top level) the rows are always
    // walked.
    if (selection.empty() || (shownFolder && !namesARowOf(selection, *shownFolder))) {
        return shown;
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (selection.contains(rows[row].storedPath)) {
            shown.push_back(row);
        }
    }
    return shown;
}

bool canRestore(const std::vector<BrowsedItem>& rows, const std::set<std::string>& selection,
                const std::optional<std::string>& shownFolder, bool isRestoring,
                bool showsChosenVersion) {
    // A selection left in another folder is not shown here, and a press would restore
    // nothing: only a selected row of this listing enables the button.
    return !isRestoring && showsChosenVersion &&
           !shownSelectedRows(rows, selection, shownFolder).empty();
}

} // namespace stowlark
