#include "proof/restore/UnrestoredFiles.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace stowlark::UnrestoredFiles {

namespace {

namespace fs = std::filesystem;

/// Descriptor closes the folder it holds.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// Place is an item's parent folder, opened without following any link, and its last name.
struct Place {
    Descriptor parent{-1};
    std::string name;
};

/// open finds the item's place inside the folder: every component is a plain name, and each
/// folder on the way is opened with O_NOFOLLOW, so that a link never leads out. False when
/// the path cannot lie inside the folder or a folder on the way is not there.
bool open(const fs::path& folder, const std::string& path, Place& place) {
    std::vector<std::string> names;
    for (const auto& component : fs::path(path).relative_path()) {
        const auto name = component.string();
        if (name.empty()) {
            continue;
        }
        if (name == "." || name == "..") {
            return false;
        }
        names.push_back(name);
    }
    if (names.empty()) {
        return false;
    }
    place.parent.reset(::open(folder.c_str(), folderFlags));
    for (std::size_t i = 0; place.parent.get() >= 0 && i + 1 < names.size(); ++i) {
        place.parent.reset(::openat(place.parent.get(), names[i].c_str(), folderFlags));
    }
    place.name = names.back();
    return place.parent.get() >= 0;
}

/// Found is what lies at a path inside the folder.
enum class Found { nothing, file, other };

Found look(const Place& place) {
    struct stat status {};
    if (::fstatat(place.parent.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return Found::nothing;
    }
    return S_ISREG(status.st_mode) ? Found::file : Found::other;
}

std::string quoted(const std::string& path) {
    auto name = fs::path(path).filename().string();
    return "“" + (name.empty() ? path : name) + "”";
}

/// listed is up to three names, "“a”, “b” and “c”", with how many more there are.
std::string listed(const std::vector<std::string>& paths) {
    constexpr std::size_t shown = 3;
    std::string text;
    const auto count = std::min(paths.size(), shown);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += i + 1 == count && paths.size() <= shown ? " and " : ", ";
        }
        text += quoted(paths[i]);
    }
    if (paths.size() > shown) {
        text += fmt::format(" and {} more", paths.size() - shown);
    }
    return text;
}

} // namespace

Outcome takeOut(const fs::path& folder,
                const std::vector<std::vector<std::string>>& readings) noexcept {
    Outcome outcome;
    try {
        for (const auto& item : readings) {
            if (item.empty()) {
                continue;
            }
            // The longest reading whose item is there; else the shortest, which for a path
            // without ": " is the whole path.
            std::optional<Place> found;
            for (const auto& reading : item) {
                Place place;
                if (open(folder, reading, place) && look(place) != Found::nothing) {
                    outcome.named.push_back(reading);
                    found.emplace(std::move(place));
                    break;
                }
            }
            if (!found) {
                outcome.named.push_back(item.back());
                continue;
            }
            // Folders stay: restic names one whose own details it could not set, and what
            // it holds is named item by item.
            if (look(*found) == Found::file &&
                ::unlinkat(found->parent.get(), found->name.c_str(), 0) != 0) {
                outcome.left.push_back(outcome.named.back());
            }
        }
    } catch (const std::exception&) {
        // Out of memory: what was named so far is told.
    }
    return outcome;
}

std::string sentence(const Outcome& outcome) {
    const auto count = outcome.named.size();
    auto text =
        count == 1
            ? fmt::format("Could not restore 1 item whole: {}.", listed(outcome.named))
            : fmt::format("Could not restore {} items whole: {}.", count, listed(outcome.named));
    if (outcome.left.empty()) {
        return text + " No file restored in part was kept.";
    }
    return text + fmt::format(" Restored in part and still in the restore folder, since it "
                              "could not be removed: {}.",
                              listed(outcome.left));
}

std::optional<std::string> failureSentence(const std::exception& error) {
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (nested == nullptr || !nested->nested_ptr()) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(nested->nested_ptr());
    } catch (const Failure& failure) {
        return std::string(failure.what());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace stowlark::UnrestoredFiles
