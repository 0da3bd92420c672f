#include "app/screens/restore/SnapshotsViewContent.hpp"

#include "app/screens/restore/BrowserModel.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"
#include "proof/browsing/BrowsedItem.hpp"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace stowlark {

SnapshotsBody snapshotsBody(bool isLoading, bool hasItems, bool hasError) {
    if (isLoading && !hasItems) {
        return SnapshotsBody::progress;
    }
    return hasError ? SnapshotsBody::error : SnapshotsBody::list;
}

BrowsedRow browsedRow(const BrowsedItem& item) {
    BrowsedRow row;
    row.name = QString::fromStdString(item.name);
    row.opens = item.isDirectory;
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
    if (item.isDirectory || !item.size) {
        return std::nullopt;
    }
    return QString::fromStdString(ProgressFormatter::bytes(*item.size, localeName));
}

QStringList versionTitles(const std::vector<Date>& times, const std::string& localeName,
                          const std::string& timeZone) {
    const icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    // One formatter for all rows: a destination may hold thousands of versions.
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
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
        format->format(unixSeconds(time) * 1000.0, text);
        titles.push_back(QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length()));
    }
    return titles;
}

std::optional<QString> trailText(const std::vector<std::string>& breadcrumbs,
                                 bool searchWasTruncated) {
    if (breadcrumbs.empty()) {
        return std::nullopt;
    }
    auto text = QString::fromStdString(breadcrumbs.back());
    if (searchWasTruncated) {
        text += QStringLiteral(" — only the first %1 matches").arg(BrowserModel::searchLimit);
    }
    return text;
}

bool canRestore(bool hasSelection, bool isRestoring, bool showsChosenVersion) {
    return hasSelection && !isRestoring && showsChosenVersion;
}

} // namespace stowlark
