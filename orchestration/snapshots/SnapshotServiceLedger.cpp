#include "orchestration/snapshots/SnapshotService.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/model/JsonCoding.hpp"
#include "core/system/PrivateFolders.hpp"
#include "orchestration/snapshots/SnapshotDateStamp.hpp"

#include <algorithm>

namespace stowlark {

namespace {

// The ledger holds a few date stamps; anything larger is not a ledger.
constexpr std::uintmax_t ledgerSizeLimit = 1 << 20;

// The mode a new file gets under the usual umask of 022.
constexpr mode_t ledgerMode = 0600;

} // namespace

void SnapshotService::reconcileOrphans() {
    const auto dates = ledgerContents();
    if (dates.empty()) {
        return;
    }
    // A snapshot whose removal is refused stays listed, to be tried again next time.
    std::vector<std::string> kept;
    for (const auto& date : dates) {
        if (const auto refusal = backend()->remove(date)) {
            logRefusedRemoval(date, *refusal);
            kept.push_back(date);
        }
    }
    writeLedger(kept);
}

std::vector<std::string> SnapshotService::ledgerContents() const {
    Json decoded;
    try {
        decoded = Json::parse(readWholeFile(ledgerURL_, ledgerSizeLimit));
    } catch (const std::exception&) {
        return {};
    }
    if (!decoded.is_array() ||
        !std::all_of(decoded.begin(), decoded.end(), [](const Json& d) { return d.is_string(); })) {
        return {};
    }
    // Each entry becomes part of a path that a tool deletes: only a date stamp may.
    std::vector<std::string> dates;
    for (const auto& entry : decoded) {
        if (auto date = entry.get<std::string>(); isSnapshotDateStamp(date)) {
            dates.push_back(std::move(date));
        }
    }
    return dates;
}

void SnapshotService::writeLedger(const std::vector<std::string>& dates) const {
    tryCreatePrivateFolders(ledgerURL_.parent_path());
    try {
        writeFileAtomically(ledgerURL_, Json(dates).dump(), ledgerMode);
    } catch (const std::exception&) {
        // Best effort: the ledger serves only the clean-up after a crash.
    }
}

void SnapshotService::recordInLedger(const std::string& date) const {
    auto dates = ledgerContents();
    if (std::find(dates.begin(), dates.end(), date) == dates.end()) {
        dates.push_back(date);
        writeLedger(dates);
    }
}

void SnapshotService::removeFromLedger(const std::string& date) const {
    auto dates = ledgerContents();
    dates.erase(std::remove(dates.begin(), dates.end(), date), dates.end());
    writeLedger(dates);
}

} // namespace stowlark
