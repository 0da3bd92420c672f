#pragma once

#include <exception>
#include <string>
#include <utility>

namespace stowlark {

/// SnapshotError is why a local snapshot could not be made ready; it carries the tool's
/// output or a fixed text.
class SnapshotError : public std::exception {
public:
    enum class Case { creationFailed, couldNotParseDate, mountFailed };

    /// creationFailed: the snapshot tool refused or failed.
    static SnapshotError creationFailed(std::string detail) {
        return SnapshotError(Case::creationFailed, std::move(detail));
    }
    /// couldNotParseDate: no date stamp could be read from what the snapshot tool answered.
    static SnapshotError couldNotParseDate(std::string detail) {
        return SnapshotError(Case::couldNotParseDate, std::move(detail));
    }
    /// mountFailed: the snapshot gave no view of its own to read from.
    static SnapshotError mountFailed(std::string detail) {
        return SnapshotError(Case::mountFailed, std::move(detail));
    }

    Case which() const { return case_; }
    const std::string& detail() const { return detail_; }
    /// description is the case's fixed prefix ("could not create a local snapshot: ",
    /// "could not read the snapshot date from: " or "could not mount the snapshot: ")
    /// followed by the detail.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const SnapshotError& other) const {
        return case_ == other.case_ && detail_ == other.detail_;
    }

private:
    SnapshotError(Case which, std::string detail);

    Case case_;
    std::string detail_;
    std::string description_;
};

} // namespace stowlark
