/*
 * Answers whether Stowlark and its backup engine can read the user's files, and builds the texts
 * shown about it. status maps the sandbox's own answer onto Status. unreadableUserData either
 * reports all six home folders at once (denied) or tests each existing one by opening it.
 * verifyEngineInheritsAccess runs a caller-supplied probe, on home by default.
 * consequenceExplanation and manualInstructions turn these results into sentences and steps. No
 * state is kept between calls.
 */
#include "setup/destinations/FullDiskAccess.hpp"

#include <cstdio>

namespace stowlark::FullDiskAccess {

// Comes from the STOWLARK_APPLICATION_ID macro, which the build must define; manualInstructions
// falls back to it when the sandbox names no Flatpak ID.
const std::string_view applicationID = STOWLARK_APPLICATION_ID;

namespace {

/// readsOneByte is true when the file opens and yields at least one byte; an empty file
/// proves nothing.
bool readsOneByte(const std::filesystem::path& path) {
    // A missing file or one without read permission fails to open, giving false.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char byte = 0;
    // fread returns the number of whole items read, so an empty file or a read error gives 0, not
    // 1.
    const bool read = std::fread(&byte, 1, 1, file) == 1;
    std::fclose(file);
    return read;
}

bool pathExists(const std::filesystem::path& path) {
    // The error_code overload turns a failure to query into false instead of an exception, so such
    // a folder is skipped as absent.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

Status status(const Sandbox& sandbox) {
    switch (SandboxFileAccess::answer(sandbox)) {
    case SandboxFileAccess::Answer::granted:
        return Status::granted;
    case SandboxFileAccess::Answer::denied:
        return Status::denied;
    // Falls through to the final return, which also covers any value outside the three cases.
    case SandboxFileAccess::Answer::unknown:
        break;
    }
    return Status::unknown;
}

std::vector<std::filesystem::path> protectedUserData(const std::filesystem::path& home) {
    return {home / "Desktop", home / "Documents", home / "Downloads",
            home / "Music",   home / "Pictures",  home / "Videos"};
}

std::vector<std::filesystem::path> unreadableUserData(const std::filesystem::path& home,
                                                      Status status) {
    if (status == Status::denied) {
        return protectedUserData(home);
    }
    std::vector<std::filesystem::path> unreadable;
    for (const auto& path : protectedUserData(home)) {
        // A folder the user does not have, such as no Music folder, is not reported as unreadable.
        if (!pathExists(path)) {
            continue;
        }
        std::error_code error;
        const auto type = std::filesystem::status(path, error).type();
        // Exists succeeded but status now fails or finds nothing; either way the folder is counted
        // unreadable.
        if (error || type == std::filesystem::file_type::not_found) {
            unreadable.push_back(path);
        } else if (type == std::filesystem::file_type::directory) {
            // Only opening the listing is tested; no entry is read, so an empty but readable
            // folder passes.
            std::filesystem::directory_iterator listing(path, error);
            if (error) {
                unreadable.push_back(path);
            }
        } else if (!readsOneByte(path)) {
            unreadable.push_back(path);
        }
    }
    return unreadable;
}

std::optional<std::filesystem::path> engineProbePath(const std::filesystem::path& home) {
    if (home.empty() || !pathExists(home)) {
        return std::nullopt;
    }
    return home;
}

Status verifyEngineInheritsAccess(const std::optional<std::filesystem::path>& probePath,
                                  const Probe& runProbe, const std::filesystem::path& home) {
    // An explicit probePath wins over home, even if that path does not exist.
    const auto path = probePath ? probePath : engineProbePath(home);
    if (!path) {
        return Status::unknown;
    }
    return runProbe(*path) ? Status::granted : Status::denied;
}

std::string consequenceExplanation(const std::vector<std::filesystem::path>& unreadable) {
    // Whether a backup reads from a snapshot depends on the file system and the right to
    // make one, not on this permission, so the paragraph is about the files alone.
    if (unreadable.empty()) {
        return "Stowlark can read everything you have asked it to back up.";
    }
    // Joins the folder names with commas and a final "and": three paths give "Desktop, Music and
    // Videos", two give "Desktop and Music", one gives just "Desktop".
    std::string names;
    for (std::size_t i = 0; i < unreadable.size(); ++i) {
        if (i > 0) {
            names += i + 1 == unreadable.size() ? " and " : ", ";
        }
        // Only the last component is shown, so the home path itself never appears in the sentence.
        names += unreadable[i].filename().string();
    }
    return "Without access to your files, " + names + " will not be in your backup. " +
           "Everything else will be, so this is easy to miss until you need those files.";
}

std::string manualInstructions(const Sandbox& sandbox) {
    // Only Snap gets its own steps; every other kind, an unsandboxed run included, gets the
    // Flatpak steps.
    if (SandboxFileAccess::kind(sandbox) == SandboxFileAccess::Kind::snap) {
        // Uses SNAP_NAME when nonEmptyVariable finds it set, else "stowlark".
        const auto name =
            nonEmptyVariable(sandbox.environment, "SNAP_NAME").value_or(std::string("stowlark"));
        return "1. Open a terminal.\n"
               "2. Run: snap connect " +
               name +
               ":home\n"
               "3. Come back here and choose Check again.";
    }
    const auto id =
        SandboxFileAccess::flatpakApplicationID(sandbox.root).value_or(std::string(applicationID));
    return "1. Open a terminal, or your desktop's permissions manager for Flatpak "
           "applications.\n"
           "2. Run: flatpak override --user --filesystem=home " +
           id +
           "\n"
           "   (or, in the permissions manager, let Stowlark read your home folder).\n"
           "3. Quit Stowlark and open it again — a Flatpak reads its permissions when it starts.";
}

} // namespace stowlark::FullDiskAccess
