#pragma once

#include <filesystem>

namespace stowlark::test {

/// HeldRestic is a restic that runs the real one for every command but a backup that is not a
/// dry run (the engine access probe's dry run stays restic's own). Its backup reports a first
/// status, then goes on until interrupted, and holds the interrupt off until the test releases
/// it, as a restic finishing a pack or waiting on a destination that does not answer does; it
/// then ends as an interrupted restic ends. No restic holds off on demand, so this one stands
/// in for it.
class HeldRestic {
public:
    /// HeldRestic writes the stand-in into the folder, over the restic tests run.
    explicit HeldRestic(std::filesystem::path folder);

    std::filesystem::path executable() const { return folder_ / "restic"; }

    /// begun is whether a backup has begun and waits for its interrupt.
    bool begun() const;
    /// interrupted is whether a backup has had its interrupt and holds it off.
    bool interrupted() const;
    /// release lets every interrupted backup end, and every later one end at its interrupt.
    void release() const;

private:
    std::filesystem::path folder_;
};

} // namespace stowlark::test
