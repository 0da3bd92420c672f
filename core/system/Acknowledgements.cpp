#include "core/system/Acknowledgements.hpp"

#include "core/text/Utf8.hpp"

#include <fstream>
#include <iterator>
#include <optional>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> readUtf8File(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || !isValidUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

std::optional<fs::path> programFolder() {
    std::error_code error;
    auto program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return program.parent_path();
}

} // namespace

ResourceBundle ResourceBundle::stowlarkKit() {
    ResourceBundle bundle;
    bundle.licenseFolders.push_back(fs::path(STOWLARK_INSTALL_PREFIX) / "share/stowlark/licenses");
    if (auto folder = programFolder()) {
        bundle.licenseFolders.push_back(*folder / "licenses");
    }
    bundle.licenseFolders.push_back(fs::path(STOWLARK_SOURCE_DIR) / "resources/licenses");
    return bundle;
}

const std::vector<Acknowledgements::Component>& Acknowledgements::components() {
    static const std::vector<Component> list{
        {"restic", "0.19.1", "BSD 2-Clause", "https://restic.net",
         "The backup engine. Stowlark bundles it and drives it; your repository is a standard "
         "restic repository and can be restored with the restic command-line tool alone.",
         "restic-LICENSE.txt"},
        // Debian 12's libsqlitecpp-dev, linked statically.
        {"SQLiteCpp", "3.2.1", "MIT", "https://github.com/SRombauts/SQLiteCpp",
         "SQLite access for Stowlark's own history of backups, verifications and restore tests.",
         "SQLiteCpp-LICENSE.txt"},
    };
    return list;
}

std::string Acknowledgements::licenseText(const Component& component,
                                          const ResourceBundle& bundle) {
    std::vector<fs::path> found;
    for (const auto& folder : bundle.licenseFolders) {
        std::error_code error;
        if (auto candidate = folder / component.licenseFile; fs::exists(candidate, error)) {
            found.push_back(std::move(candidate));
        }
    }
    // Only the first copy is read: a damaged first copy is not papered over by a later one.
    if (!found.empty()) {
        if (auto text = readUtf8File(found.front())) {
            return *text;
        }
    }
    return "The license text for " + component.name + " could not be loaded. " +
           "It is reproduced in THIRD_PARTY.md in the source distribution.";
}

} // namespace stowlark
