/*
 * Builds, once per test process, a restic repository backed up three times from one source folder,
 * rewriting a.txt before each backup.
 */
#include "tests/support/VersionedRepository.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

namespace stowlark::test {

const VersionedRepository& versionedRepository() {
    namespace fs = std::filesystem;
    // Kept for the life of the process: the folder is removed when the process ends.
    static const TemporaryFolder root;
    // A static local is initialised once, on first call, even when several threads call at the
    // same time.
    static const VersionedRepository made = [] {
        VersionedRepository made{root.path(),
                                 (root / "source").string(),
                                 {(root / "repo").string(), "versions password", {}}};
        ResticDriver driver(resticExecutable, root / "cache");
        driver.initializeRepository(made.repository);
        for (const std::string contents : {"one", "two", "three"}) {
            writeFile(fs::path(made.source) / "a.txt", contents);
            // b.txt is written only before the third backup, so only the last snapshot holds it.
            if (contents == "three") {
                writeFile(fs::path(made.source) / "b.txt", "bee");
            }
            driver.backup(made.repository, {made.source}, {}, {}, "versions-host", false, false);
        }
        return made;
    }();
    return made;
}

} // namespace stowlark::test
