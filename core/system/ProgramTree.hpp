#pragma once

#include <filesystem>
#include <string_view>

namespace stowlark {

/// ProgramTree is the folder tree the running program sits in: <prefix>/bin/stowlark once
/// installed, <build>/app/stowlark in a build. What the program brings with it (its own restic,
/// its licence texts, its icons) is found below the tree's root, never at the prefix it was
/// built for, so that an installed tree keeps working wherever it is moved.
class ProgramTree {
public:
    /// installationMarker is the file, below the root, that `cmake --install` writes and a
    /// build never has.
    static constexpr std::string_view installationMarker = "share/stowlark/installation";

    /// ProgramTree is the tree of the program at that absolute path.
    explicit ProgramTree(std::filesystem::path program);

    /// current is the running program's tree, from /proc/self/exe.
    static ProgramTree current();

    const std::filesystem::path& program() const { return program_; }

    /// root is the folder that holds the program's folder: the prefix of an installation.
    std::filesystem::path root() const;

    /// ownRestic is the restic the program brings: "libexec/stowlark/restic" below the root.
    std::filesystem::path ownRestic() const;

    /// licenses is the folder of the installed licence texts.
    std::filesystem::path licenses() const;

    /// icons is the installed icon themes' folder ("share/icons").
    std::filesystem::path icons() const;

    /// isInstalled is whether the program runs from the bin folder of a tree that
    /// `cmake --install` made, which a build tree never is.
    bool isInstalled() const;

private:
    std::filesystem::path program_;
};

} // namespace stowlark
