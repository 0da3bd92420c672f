/*
 * Builds the restore errors shown to the user: each factory pairs a case with a short text (the
 * path, reason or name it concerns) and a full sentence to display. The constructor only stores
 * the three values, and the factories supply the wording.
 */
#include "proof/restore/RestoreError.hpp"

namespace stowlark {

RestoreError::RestoreError(Case errorCase, std::string text, std::string description)
    : case_(errorCase), text_(std::move(text)), description_(std::move(description)) {}

RestoreError RestoreError::destinationInsideBackedUpFolder(std::string path) {
    auto description = "Restoring into " + path +
                       " would put recovered files inside a folder Stowlark backs up, which "
                       "risks confusing the two. Choose somewhere else.";
    // text keeps the bare path, apart from the sentence that quotes it.
    return {Case::destinationInsideBackedUpFolder, std::move(path), std::move(description)};
}

RestoreError RestoreError::couldNotCreateDestination(std::string reason) {
    auto description = "Could not create the restore folder: " + reason;
    return {Case::couldNotCreateDestination, std::move(reason), std::move(description)};
}

RestoreError RestoreError::nothingSelected() {
    // There is nothing to name here, so text is left default-constructed.
    return {Case::nothingSelected, {}, "Nothing was selected to restore."};
}

RestoreError RestoreError::folderCannotBePreviewed(std::string name) {
    auto description = "“" + name + "” is a folder, and only a file can be previewed.";
    return {Case::folderCannotBePreviewed, std::move(name), std::move(description)};
}

} // namespace stowlark
