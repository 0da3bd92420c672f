#pragma once

#include <filesystem>
#include <string>

namespace stowlark::test {

/// btrfsMount is the top folder of the snapshot tier's btrfs file system
/// (tests/tiers/snapshot.sh); a test run without the tier fails here.
std::filesystem::path btrfsMount();

/// btrfsSubvolume is the tier's subvolume, holding documents/readme.txt ("hello from the
/// subvolume\n") and photos/a.jpg.
std::filesystem::path btrfsSubvolume();

/// BtrfsWorkspace is a fresh folder inside the given folder of the tier's file system,
/// removed, with every subvolume below it, when the value goes away.
class BtrfsWorkspace {
public:
    explicit BtrfsWorkspace(const std::filesystem::path& parent);
    ~BtrfsWorkspace();
    BtrfsWorkspace(const BtrfsWorkspace&) = delete;
    BtrfsWorkspace& operator=(const BtrfsWorkspace&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace stowlark::test
