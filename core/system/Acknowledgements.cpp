/*
 * Builds the list of acknowledged components and loads their licence texts. stowlarkKit fixes the
 * order of the folders searched. components puts restic first, worded from the engine in use,
 * followed by a fixed library list. licenseText looks for the component's file in every folder but
 * reads only the first one found, and falls back to a sentence when that read fails.
 */
#include "core/system/Acknowledgements.hpp"

#include "core/system/ProgramTree.hpp"
#include "core/text/Utf8.hpp"

#include <fstream>
#include <iterator>
#include <optional>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// Returns nothing for a path that is not a regular file (a failed status check counts as not
// regular), for a file that cannot be opened, for a read error and for invalid UTF-8. The
// error_code overload keeps filesystem errors from throwing.
std::optional<std::string> readUtf8File(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // Binary mode reads the bytes unaltered before the UTF-8 check.
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || !isValidUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

// The order pushed here is the order licenseText tries. If the program tree's licence folder has
// the file, the copies beside the program and in the source tree are never read.
ResourceBundle ResourceBundle::stowlarkKit() {
    ResourceBundle bundle;
    const auto tree = ProgramTree::current();
    bundle.licenseFolders.push_back(tree.licenses());
    bundle.licenseFolders.push_back(tree.program().parent_path() / "licenses");
    // STOWLARK_SOURCE_DIR is a build-time macro, so this folder is fixed when the program is
    // compiled.
    bundle.licenseFolders.push_back(fs::path(STOWLARK_SOURCE_DIR) / "resources/licenses");
    return bundle;
}

std::vector<Acknowledgements::Component> Acknowledgements::components() {
    // A default EngineInUse has an empty version, which is shown as "unknown", and isBundled
    // false, which selects the system-copy wording.
    return components(EngineInUse{});
}

std::vector<Acknowledgements::Component> Acknowledgements::components(const EngineInUse& engine) {
    // Only the application's own copy is bundled; otherwise the system's restic is driven.
    const std::string how = engine.isBundled
                                ? "Stowlark bundles it and drives it"
                                : "Stowlark drives the copy installed on this computer";
    // restic always comes first; its version and wording are the only parts that depend on the
    // argument.
    std::vector<Component> list{
        {"restic", engine.version.empty() ? "unknown" : engine.version, "BSD 2-Clause",
         "https://restic.net",
         "The backup engine. " + how +
             "; your repository is a standard restic repository and can be restored with the "
             "restic command-line tool alone.",
         "restic-LICENSE.txt"},
    };
    // Debian 12's packages; the licence texts are their copyright files.
    static const std::vector<Component> libraries{
        // libsqlitecpp-dev, linked statically.
        {"SQLiteCpp", "3.2.1", "MIT", "https://github.com/SRombauts/SQLiteCpp",
         "SQLite access for Stowlark's own history of backups, verifications and restore tests.",
         "SQLiteCpp-LICENSE.txt"},
        {"Qt", "6.4.2", "LGPL-3.0", "https://www.qt.io",
         "The application's windows, tray icon and notifications.", "Qt-LICENSE.txt"},
        {"ICU", "72.1", "Unicode", "https://icu.unicode.org",
         "Dates, relative times, byte counts and the order of file names as your language has "
         "them.",
         "ICU-LICENSE.txt"},
        {"SQLite", "3.40.1", "Public domain", "https://www.sqlite.org",
         "The database that holds Stowlark's history.", "SQLite-LICENSE.txt"},
        {"simdjson", "3.0.1", "Apache-2.0", "https://simdjson.org",
         "Reads what restic reports, quickly, even for millions of files.", "simdjson-LICENSE.txt"},
        {"nlohmann-json", "3.11.2", "MIT", "https://github.com/nlohmann/json",
         "Reads and writes Stowlark's configuration.", "nlohmann-json-LICENSE.txt"},
        {"{fmt}", "9.1.0", "MIT", "https://fmt.dev", "Puts together the texts Stowlark writes.",
         "fmt-LICENSE.txt"},
        {"cairo", "1.16.0", "LGPL-2.1 or MPL-1.1", "https://www.cairographics.org",
         "Draws the PDF documents, such as the recovery sheet.", "cairo-LICENSE.txt"},
        {"pango", "1.50.12", "LGPL-2.0 or later", "https://pango.gnome.org",
         "Lays out the text of the PDF documents.", "pango-LICENSE.txt"},
        {"OpenSSL", "3.0", "Apache-2.0", "https://www.openssl.org",
         "SHA-256 checksums for restore tests, and the random numbers behind new passwords.",
         "OpenSSL-LICENSE.txt"},
        {"libsecret", "0.20.5", "LGPL-2.1 or later", "https://wiki.gnome.org/Projects/Libsecret",
         "Keeps your repository passwords in the desktop's keyring.", "libsecret-LICENSE.txt"},
        {"xxHash", "0.8.1", "BSD-2-Clause", "https://xxhash.com",
         "Checks that the listings of versions kept for the restore screen are whole.",
         "xxHash-LICENSE.txt"},
    };
    // The static library list is built once, on the first call, and copied into every result after
    // restic.
    list.insert(list.end(), libraries.begin(), libraries.end());
    return list;
}

std::string Acknowledgements::licenseText(const Component& component,
                                          const ResourceBundle& bundle) {
    std::vector<fs::path> found;
    for (const auto& folder : bundle.licenseFolders) {
        std::error_code error;
        // A failed existence check counts as not found rather than throwing.
        if (auto candidate = folder / component.licenseFile; fs::exists(candidate, error)) {
            found.push_back(std::move(candidate));
        }
    }
    // Only the first copy is read: a damaged first copy is not papered over by a later one.
    if (!found.empty()) {
        // If the first copy is unreadable or not UTF-8, the fallback sentence is returned even
        // when a later folder also has the file.
        if (auto text = readUtf8File(found.front())) {
            return *text;
        }
    }
    // The fallback names the component, so the caller always receives displayable text.
    return "The license text for " + component.name + " could not be loaded. " +
           "It is reproduced in THIRD_PARTY.md in the source distribution.";
}

} // namespace stowlark
