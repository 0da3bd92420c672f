#include "core/system/ProgramTree.hpp"

#include <system_error>

namespace stowlark {

namespace fs = std::filesystem;

ProgramTree::ProgramTree(fs::path program) : program_(std::move(program)) {}

ProgramTree ProgramTree::current() {
    std::error_code error;
    auto program = fs::read_symlink("/proc/self/exe", error);
    // Without /proc the program's place is unknown; the tree then lies under /proc, where
    // nothing of the program's is ever found, rather than in the current folder.
    return ProgramTree(error ? fs::path("/proc/self/exe") : std::move(program));
}

fs::path ProgramTree::root() const {
    return program_.parent_path().parent_path();
}

fs::path ProgramTree::ownRestic() const {
    return root() / "libexec/stowlark/restic";
}

fs::path ProgramTree::licenses() const {
    return root() / "share/stowlark/licenses";
}

fs::path ProgramTree::icons() const {
    return root() / "share/icons";
}

bool ProgramTree::isInstalled() const {
    std::error_code error;
    return program_.parent_path().filename() == "bin" &&
           fs::is_regular_file(root() / installationMarker, error);
}

} // namespace stowlark
