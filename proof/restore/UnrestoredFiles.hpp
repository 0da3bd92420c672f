#pragma once

#include "engine/output/RestoreResult.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// UnrestoredFiles takes out of a failed restore's new folder every file that restic named as
/// not restored whole, so that none stays under its own name looking like the original, and
/// words what could not be restored.
namespace UnrestoredFiles {

/// Outcome is what taking out found: the items restic named, each once, by the path it named,
/// the files among them that are still there because they could not be removed, the items
/// whose place could not be looked into, which may still be there, and the items whose name
/// may stand for more than one file, which stay with every entry spelled so. An item that is
/// not where it would be is only named: restic never wrote it.
struct Outcome {
    std::vector<std::string> named;
    std::vector<std::string> left;
    std::vector<std::string> unfound;
    std::vector<std::string> alike;

    bool operator==(const Outcome&) const = default;
};

/// takeOut removes, for each named item, the regular file at its path inside the folder:
/// the reading (see unrestoredItem) whose file is there, else one named before, else the
/// shortest is the item's path, and an item named again is told once (see ReportedItems).
/// A name restic may have written for bytes that are not UTF-8, by the item's own spelling
/// (U+FFFD for each, or the bytes read as Latin-1), cannot be told apart from a file of that
/// exact name, nor from a file restic never wrote: no entry spelled so is removed. Only paths
/// inside the folder are touched: a link, on the way or at the end, is never followed, ".."
/// leads nowhere, and folders stay.
Outcome takeOut(const std::filesystem::path& folder,
                const std::vector<UnrestoredItem>& items) noexcept;

/// sentence names what could not be restored: how many items, the first three by name, and
/// whether any file restored in part is still there.
std::string sentence(const Outcome& outcome);

/// Failure is the cause kept inside a failed restore's error when restic named items it
/// could not restore whole; what() is the sentence that names them.
class Failure : public std::exception {
public:
    explicit Failure(std::string sentence) : sentence_(std::move(sentence)) {}
    const char* what() const noexcept override { return sentence_.c_str(); }

private:
    std::string sentence_;
};

/// failureSentence is the sentence of the Failure kept inside the error, if one is.
std::optional<std::string> failureSentence(const std::exception& error);

} // namespace UnrestoredFiles

} // namespace stowlark
