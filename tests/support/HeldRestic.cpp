/*
 * Writes a bash script named restic into the folder. The script runs the real restic except for a
 * non-dry-run backup, and reports that backup's progress to the test through marker files.
 */
#include "tests/support/HeldRestic.hpp"

#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>

namespace stowlark::test {

// {0} is the folder and {1} the real restic; doubled braces give fmt a literal JSON brace. The
// trap kills the idle sleep so that wait returns, and exits 130. A sleep that ends without SIGINT
// exits 1.
HeldRestic::HeldRestic(std::filesystem::path folder) : folder_(std::move(folder)) {
    // The interrupt reaches the whole process group, the idle sleep's too: the trap's own loop
    // holds the backup until the release file appears.
    writeFile(executable(), fmt::format(R"(#!/bin/bash
dry=
for argument in "$@"; do
    if [ "$argument" = --dry-run ]; then dry=1; fi
done
for argument in "$@"; do
    if [ "$argument" = backup ] && [ -z "$dry" ]; then
        trap 'kill "$idle" 2>/dev/null; touch "{0}/interrupted"
              until [ -e "{0}/released" ]; do sleep 0.05; done; exit 130' INT
        touch "{0}/begun"
        echo '{{"message_type":"status","seconds_elapsed":1,"percent_done":0.1}}'
        sleep infinity & idle=$!
        wait "$idle"
        exit 1
    fi
done
exec '{1}' "$@"
)",
                                        folder_.string(), resticExecutable));
    // Replaces the mode with owner read, write and execute, so the script can run.
    std::filesystem::permissions(executable(), std::filesystem::perms::owner_all);
}

bool HeldRestic::begun() const {
    return std::filesystem::exists(folder_ / "begun");
}

bool HeldRestic::interrupted() const {
    return std::filesystem::exists(folder_ / "interrupted");
}

// The file stays, so every later trap finds it and exits at once.
void HeldRestic::release() const {
    writeFile(folder_ / "released", "");
}

} // namespace stowlark::test
