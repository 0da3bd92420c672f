#pragma once

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/BrowsingSnapshot.hpp"
#include "tests/support/VersionedRepository.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace stowlark::test {

/// RestoreFixture is an application model with two destinations, "Versions" (three versions
/// of one folder) and "Awkward" (awkward names), both backed up by a source set of the whole
/// home folder, Desktop and all, as after the first-run setup.
class RestoreFixture : public ModelFixture {
protected:
    std::filesystem::path home = folder / "home";
    std::filesystem::path desktop = home / "Desktop";
    Repository versions = folderDestination("Versions", versionedRepository().folder / "repo");
    Repository awkward = folderDestination("Awkward", browsingSnapshot().repositoryFolder());
    SourceSet everything = sourceSet("Everything", {versions.id, awkward.id});
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        std::filesystem::create_directories(desktop);
        environment["HOME"] = home.string();
        everything.paths = {home.string()};
        // Off, so that the model's own schedule adds no version while a test browses.
        everything.isEnabled = false;
        credentials->setSecret(versionedRepository().repository.password,
                               SecretKind::repositoryPassword, versions.id);
        credentials->setSecret(browsingSnapshot().repository.password,
                               SecretKind::repositoryPassword, awkward.id);
        configure({versions, awkward}, {everything});
        model = makeModel();
    }

    /// restoreFolders are the folders restores made on the Desktop.
    std::vector<std::filesystem::path> restoreFolders() const {
        std::vector<std::filesystem::path> made;
        for (const auto& entry : std::filesystem::directory_iterator(desktop)) {
            made.push_back(entry.path());
        }
        return made;
    }
};

} // namespace stowlark::test
