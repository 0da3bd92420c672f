#pragma once

#include <exception>
#include <string>

namespace stowlark {

/// RestoreError is a restore that the restore coordinator refuses or cannot begin; what() is
/// the sentence people see. Two errors are equal when case and text are equal.
class RestoreError : public std::exception {
public:
    enum class Case {
        destinationInsideBackedUpFolder,
        couldNotCreateDestination,
        nothingSelected,
        folderCannotBePreviewed,
    };

    /// destinationInsideBackedUpFolder carries the refused folder's path as given.
    static RestoreError destinationInsideBackedUpFolder(std::string path);
    /// couldNotCreateDestination carries the reason.
    static RestoreError couldNotCreateDestination(std::string reason);
    static RestoreError nothingSelected();
    /// folderCannotBePreviewed carries the folder's name.
    static RestoreError folderCannotBePreviewed(std::string name);

    Case errorCase() const { return case_; }
    /// text is the case's payload; empty for nothingSelected.
    const std::string& text() const { return text_; }
    /// description is the sentence people see.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const RestoreError& other) const {
        return case_ == other.case_ && text_ == other.text_;
    }

private:
    RestoreError(Case errorCase, std::string text, std::string description);

    Case case_;
    std::string text_;
    std::string description_;
};

} // namespace stowlark
