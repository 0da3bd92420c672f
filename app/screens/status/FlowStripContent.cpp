#include "app/screens/status/FlowStripContent.hpp"

#include <algorithm>
#include <filesystem>

namespace stowlark {

namespace {

QString withOthers(const QString& first, std::size_t count) {
    if (count == 1) {
        return first;
    }
    return first + QStringLiteral(" +") + QString::number(count - 1);
}

QString lastComponent(const std::string& path) {
    std::filesystem::path folder(path);
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
        folder = folder.parent_path(); // a trailing slash names the folder before it
    }
    const std::string name = folder.filename().string();
    return QString::fromStdString(name.empty() ? path : name);
}

FlowStep step(const char* title, const char* symbol, QString subtitle) {
    const QString name = QString::fromUtf8(title);
    return {name, QString::fromUtf8(symbol), subtitle,
            name + QStringLiteral(": ") + subtitle + QStringLiteral(". Opens that section.")};
}

} // namespace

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

QString proofSubtitle(const AppModelState& model) {
    std::size_t assessed = 0;
    std::size_t healthy = 0;
    for (const Repository& repository : model.repositories) {
        const auto found = model.assessments.find(repository.id);
        if (found == model.assessments.end()) {
            continue;
        }
        ++assessed;
        healthy += found->second.state == HealthState::healthy ? 1 : 0;
    }
    if (assessed == 0) {
        return QStringLiteral("Not yet tested");
    }
    // A destination never assessed is not verified: "All verified" needs every one of them.
    const std::size_t total = model.repositories.size();
    if (healthy == total) {
        return QStringLiteral("All verified");
    }
    return QString::number(healthy) + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" verified");
}

std::array<FlowStep, 3> flowSteps(const AppModelState& model) {
    return {
        step("What to back up", "folder", sourcesSubtitle(model.sourceSets)),
        step("Where it's kept", "lock.doc", destinationsSubtitle(model.repositories)),
        step("Proof it works", "checkmark.seal", proofSubtitle(model)),
    };
}

} // namespace stowlark
