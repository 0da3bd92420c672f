#include "proof/restore/UnrestoredFiles.hpp"

#include "core/text/NameList.hpp"
#include "core/text/Utf8.hpp"
#include "engine/output/OutputDecoding.hpp"
#include "engine/output/ReportedItems.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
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

/// Entry is the name an item restic named has in its folder, and whether the item cannot be
/// told apart from another file.
struct Entry {
    std::string name;
    bool alike = false;
};

using Spelling = UnrestoredItem::Spelling;

// standsForOtherBytes is whether restic may have written the name, in the spelling given, for
// a file whose name is other bytes: restic 0.17 and later write U+FFFD for each byte that is
// not UTF-8 (measured with 0.18: "café.jpg" as it is, "caf\xE9.jpg" as "caf\uFFFD.jpg"), and
// restic 0.14's text line that holds such bytes is read as Latin-1, which gives this name when
// its characters, as Latin-1 bytes, are not UTF-8.
bool standsForOtherBytes(const std::string& name, Spelling spelling) {
    if (spelling == Spelling::replacementCharacter) {
        return name.find("\uFFFD") != std::string::npos;
    }
    std::string bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            continue;
        }
        // Only U+0080 to U+00FF, two bytes each, have a Latin-1 byte.
        if ((lead & 0xE0) != 0xC0 || lead > 0xC3 || i + 1 >= name.size()) {
            return false;
        }
        const auto next = static_cast<unsigned char>(name[++i]);
        bytes.push_back(static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F)));
    }
    return !isValidUtf8(bytes);
}

// onDisk finds the entry of an item restic named. restic may spell bytes that are not UTF-8
// otherwise than the folder holds them (see standsForOtherBytes), and that spelling may also
// be another file's exact name. An entry of such a name is not known to be the item, whether
// or not another is there: the item restic meant may be one it never wrote at all, beside a
// namesake it restored whole. Such an item, and every entry spelled as it, is left.
Entry onDisk(int folder, const std::string& name, Spelling spelling) {
    // An ASCII name is spelled so by no entry but itself.
    if (std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return {name};
    }
    const int listing = ::openat(folder, ".", folderFlags);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return {name};
    }
    std::optional<std::string> found;
    bool alike = false;
    while (const auto* entry = ::readdir(entries)) {
        const std::string_view candidate = entry->d_name;
        const bool spelledSo = spelling == Spelling::replacementCharacter
                                   ? repairedUtf8(candidate, true) == name
                                   : latin1Text(candidate) == name;
        if (candidate == name || spelledSo) {
            alike = alike || found.has_value();
            found.emplace(candidate);
        }
    }
    ::closedir(entries);
    alike = alike || (found && standsForOtherBytes(name, spelling));
    return {found && !alike ? *found : name, alike};
}

/// Place is an item's parent folder, opened without following any link, its last name, and
/// whether a name on its way is held by more than one entry.
struct Place {
    Descriptor parent{-1};
    std::string name;
    bool alike = false;
};

/// Reach is how far the way to an item's place goes: to its folder; to a folder on the way
/// that is not there, so neither is the item; or not at all, for a path that cannot lie inside
/// the folder or a folder on the way that cannot be opened (a link, say), so that whether the
/// item is there cannot be told.
enum class Reach { inside, missing, unknown };

/// open finds the item's place inside the folder: every component is a plain name, and each
/// folder on the way is opened with O_NOFOLLOW, so that a link never leads out.
Reach open(const fs::path& folder, const std::string& path, Spelling spelling, Place& place) {
    std::vector<std::string> names;
    for (const auto& component : fs::path(path).relative_path()) {
        const auto name = component.string();
        if (name.empty()) {
            continue;
        }
        if (name == "." || name == "..") {
            return Reach::unknown;
        }
        names.push_back(name);
    }
    if (names.empty()) {
        return Reach::unknown;
    }
    // The error is read before the folder left behind is closed, which may set it anew.
    int failure = 0;
    const auto enter = [&place, &failure](int descriptor) {
        failure = descriptor < 0 ? errno : 0;
        place.parent.reset(descriptor);
    };
    enter(::open(folder.c_str(), folderFlags));
    for (std::size_t i = 0; place.parent.get() >= 0 && i + 1 < names.size(); ++i) {
        const auto entry = onDisk(place.parent.get(), names[i], spelling);
        if (entry.alike) {
            place.alike = true;
            return Reach::inside;
        }
        enter(::openat(place.parent.get(), entry.name.c_str(), folderFlags));
    }
    if (place.parent.get() < 0) {
        return failure == ENOENT ? Reach::missing : Reach::unknown;
    }
    auto entry = onDisk(place.parent.get(), names.back(), spelling);
    place.name = std::move(entry.name);
    place.alike = entry.alike;
    return Reach::inside;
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

/// listed names up to three items by their last names, with how many more there are.
std::string listed(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const auto& path : paths) {
        auto name = fs::path(path).filename().string();
        names.push_back(name.empty() ? path : std::move(name));
    }
    return listedNames(names);
}

} // namespace

Outcome takeOut(const fs::path& folder, const std::vector<UnrestoredItem>& items) noexcept {
    Outcome outcome;
    try {
        // restic names a file more than once (see ReportedItems): told once, and never as not
        // found after it was taken out.
        ReportedItems reported;
        for (const auto& named : items) {
            const auto& item = named.readings;
            if (item.empty()) {
                continue;
            }
            // The longest reading whose item is there; else one named before, whose item was
            // taken out then (restic 0.14 names it again with more after the path); else the
            // shortest, which for a path without ": " is the whole path.
            std::optional<Place> found;
            std::string path;
            for (const auto& reading : item) {
                Place place;
                if (open(folder, reading, named.spelling, place) == Reach::inside &&
                    (place.alike || look(place) != Found::nothing)) {
                    path = reading;
                    found.emplace(std::move(place));
                    break;
                }
            }
            if (!found) {
                const auto before = std::ranges::find_if(
                    item, [&reported](const auto& reading) { return reported.contains(reading); });
                path = before != item.end() ? *before : item.back();
            }
            if (!reported.add(path)) {
                continue;
            }
            outcome.named.push_back(path);
            if (!found) {
                // Not there, where the way to it could be followed: restic never wrote it, so
                // nothing of it is left. Else a part of it may still be there.
                Place place;
                if (open(folder, path, named.spelling, place) == Reach::unknown) {
                    outcome.unfound.push_back(path);
                }
                continue;
            }
            // A file that cannot be told apart from its namesakes is never removed: it may be
            // one restored whole.
            if (found->alike) {
                outcome.alike.push_back(outcome.named.back());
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
    if (outcome.left.empty() && outcome.unfound.empty() && outcome.alike.empty()) {
        return text + " No file restored in part was kept.";
    }
    if (!outcome.left.empty()) {
        text += fmt::format(" Restored in part and still in the restore folder, since it could "
                            "not be removed: {}.",
                            listed(outcome.left));
    }
    if (!outcome.unfound.empty()) {
        text += fmt::format(" Not found in the restore folder under the name restic gave, so "
                            "possibly still there, restored in part: {}.",
                            listed(outcome.unfound));
    }
    if (!outcome.alike.empty()) {
        text += fmt::format(" Left in the restore folder, since the name restic gave may stand "
                            "for more than one file, so possibly restored in part: {}.",
                            listed(outcome.alike));
    }
    return text;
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
