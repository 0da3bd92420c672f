/*
 * Turns the model's published state into the flow strip's three steps: each one's title, symbol,
 * short line of state, spoken label and optional health mark. The sources and destinations steps
 * name their first entry and count the others; the proof step tallies the assessments of the
 * configured destinations in Proof and shows either a seal or the mark of the worst health.
 */
#include "app/screens/status/FlowStripContent.hpp"

#include <algorithm>
#include <filesystem>

namespace stowlark {

namespace {

// With one item only its name shows; with four, "Photos" becomes "Photos +3". The shown callers
// pass a count of at least one.
QString withOthers(const QString& first, std::size_t count) {
    if (count == 1) {
        return first;
    }
    return first + QStringLiteral(" +") + QString::number(count - 1);
}

// A trailing slash leaves no filename, so "/Users/a/Photos/" becomes "Photos". The root keeps its
// empty filename, and the whole path, "/", is shown instead.
QString lastComponent(const std::string& path) {
    std::filesystem::path folder(path);
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
        folder = folder.parent_path(); // a trailing slash names the folder before it
    }
    const std::string name = folder.filename().string();
    return QString::fromStdString(name.empty() ? path : name);
}

// The label reads as one sentence, for example "Where it's kept: Nowhere yet. Opens that
// section.".
FlowStep step(const char* title, const QString& symbol, QString subtitle,
              std::optional<HealthState> markState = std::nullopt) {
    const QString name = QString::fromUtf8(title);
    return {name, symbol, subtitle,
            name + QStringLiteral(": ") + subtitle + QStringLiteral(". Opens that section."),
            markState};
}

/// Proof is what the assessments of the configured destinations say together.
struct Proof {
    std::size_t total = 0;
    std::size_t assessed = 0;
    std::size_t healthy = 0;
    HealthState worst = HealthState::healthy;

    explicit Proof(const AppModelState& model) : total(model.repositories.size()) {
        for (const Repository& repository : model.repositories) {
            // A destination with no assessment still counts in total, but not as assessed or
            // healthy.
            const auto found = model.assessments.find(repository.id);
            if (found == model.assessments.end()) {
                continue;
            }
            ++assessed;
            healthy += found->second.state == HealthState::healthy ? 1 : 0;
            // The largest HealthState value seen is kept as the worst, starting from healthy.
            worst = std::max(worst, found->second.state);
        }
    }

    // A destination never assessed is not verified: "All verified" needs every one of them.
    bool allVerified() const { return assessed > 0 && healthy == total; }
};

} // namespace

// The paths of all sets are joined in order, so sets holding two paths and one path show the first
// path's folder and "+2".
QString sourcesSubtitle(const std::vector<SourceSet>& sourceSets) {
    std::vector<std::string> paths;
    for (const SourceSet& set : sourceSets) {
        paths.insert(paths.end(), set.paths.begin(), set.paths.end());
    }
    if (paths.empty()) {
        return QStringLiteral("Nothing yet");
    }
    return withOthers(lastComponent(paths.front()), paths.size());
}

QString destinationsSubtitle(const std::vector<Repository>& repositories) {
    if (repositories.empty()) {
        return QStringLiteral("Nowhere yet");
    }
    return withOthers(QString::fromStdString(repositories.front().name), repositories.size());
}

// With three destinations, two assessed and both healthy, assessed is not zero but healthy 2
// differs from total 3, so the line reads "2 of 3 verified".
QString proofSubtitle(const AppModelState& model) {
    const Proof proof(model);
    if (proof.assessed == 0) {
        return QStringLiteral("Not yet tested");
    }
    if (proof.allVerified()) {
        return QStringLiteral("All verified");
    }
    return QString::number(proof.healthy) + QStringLiteral(" of ") + QString::number(proof.total) +
           QStringLiteral(" verified");
}

namespace {

/// proofStep shows a seal while every destination is verified, else the mark of the worst
/// health among them: a destination untested or never assessed is not proven and needs
/// attention at least.
FlowStep proofStep(const AppModelState& model) {
    const Proof proof(model);
    if (proof.allVerified()) {
        return step("Proof it works", QStringLiteral("checkmark.seal"), proofSubtitle(model));
    }
    // Raised to attention at least, so an unassessed destination alongside healthy ones, whose
    // worst is still healthy, is never marked healthy.
    const HealthState state = std::max(proof.worst, HealthState::attention);
    return step("Proof it works", QString::fromUtf8(symbolName(state)), proofSubtitle(model),
                state);
}

} // namespace

// The steps' order is the order FlowStrip indexes its buttons and their sections by.
std::array<FlowStep, 3> flowSteps(const AppModelState& model) {
    return {
        step("What to back up", QStringLiteral("folder"), sourcesSubtitle(model.sourceSets)),
        step("Where it's kept", QStringLiteral("lock.doc"),
             destinationsSubtitle(model.repositories)),
        proofStep(model),
    };
}

} // namespace stowlark
