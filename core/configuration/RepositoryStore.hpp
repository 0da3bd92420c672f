#pragma once

#include "core/configuration/RepositoryConfiguration.hpp"
#include "core/model/Identifiers.hpp"

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace stowlark {

/// RepositoryStore owns the configuration file: it reads it once at construction, answers
/// from its in-memory copy, and rewrites the whole file atomically after every change,
/// keeping the previous file as a safety copy. All operations may be called from any thread.
class RepositoryStore {
public:
    /// StoreError is the store's own failure: a destination to update that is not stored, a
    /// file written by a newer layout, a configuration file (or its safety copy) that cannot be
    /// read or written or is not a regular file, a configuration that cannot be encoded, or
    /// one in which two destinations or two source sets share an identifier.
    class StoreError : public std::exception {
    public:
        struct NotFound {
            RepositoryID id;
            bool operator==(const NotFound&) const = default;
        };
        struct UnsupportedSchema {
            std::int64_t found;
            std::int64_t supported;
            bool operator==(const UnsupportedSchema&) const = default;
        };
        /// FileAccess: the file system refused; detail names the operation, path and reason.
        struct FileAccess {
            std::string detail;
            bool operator==(const FileAccess&) const = default;
        };
        /// NotARegularFile: a FIFO, device or folder stands where the file should be.
        struct NotARegularFile {
            std::string path;
            bool operator==(const NotARegularFile&) const = default;
        };
        /// NotEncodable: the configuration holds a value JSON cannot carry back unchanged.
        struct NotEncodable {
            std::string detail;
            bool operator==(const NotEncodable&) const = default;
        };

        /// SharedIdentifier: two destinations, or two source sets, would share an identifier;
        /// detail names them.
        struct SharedIdentifier {
            std::string detail;
            bool operator==(const SharedIdentifier&) const = default;
        };

        using Payload = std::variant<NotFound, UnsupportedSchema, FileAccess, NotARegularFile,
                                     NotEncodable, SharedIdentifier>;

        static StoreError notFound(RepositoryID id) { return StoreError(NotFound{id}); }
        static StoreError unsupportedSchema(std::int64_t found, std::int64_t supported) {
            return StoreError(UnsupportedSchema{found, supported});
        }
        static StoreError fileAccess(std::string detail) {
            return StoreError(FileAccess{std::move(detail)});
        }
        static StoreError notARegularFile(std::string path) {
            return StoreError(NotARegularFile{std::move(path)});
        }
        static StoreError notEncodable(std::string detail) {
            return StoreError(NotEncodable{std::move(detail)});
        }
        static StoreError sharedIdentifier(std::string detail) {
            return StoreError(SharedIdentifier{std::move(detail)});
        }

        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
        bool operator==(const StoreError& other) const { return value_ == other.value_; }
        const char* what() const noexcept override { return text_.c_str(); }

    private:
        explicit StoreError(Payload value);
        Payload value_;
        std::string text_;
    };

    /// A file larger than this is not a configuration this system wrote: it is treated as
    /// damaged without being read into memory.
    static constexpr std::uintmax_t maximumFileSize = 64u << 20;

    /// RepositoryStore loads the configuration at `fileURL`, first removing what interrupted
    /// saves left behind. Throws StoreError: fileAccess for an unreadable file,
    /// notARegularFile for a file (or safety copy) that is not a regular file, and
    /// unsupportedSchema for a file of a newer layout.
    explicit RepositoryStore(std::filesystem::path fileURL);

    RepositoryConfiguration configuration() const;
    std::vector<Repository> repositories() const;
    std::vector<SourceSet> sourceSets() const;

    /// repository is a copy of the first destination with this identifier, or nothing.
    std::optional<Repository> repository(const RepositoryID& id) const;

    /// mutate runs `change` on a copy of the configuration, saves the copy and only then
    /// makes it current; a copy in which two destinations or two source sets share an
    /// identifier is refused with StoreError::sharedIdentifier; what the change throws, and the
    /// save's StoreError, pass through and leave memory and file as they were. `change` must not
    /// call this store.
    template <typename Change> auto mutate(Change&& change) {
        std::lock_guard guard(lock_);
        RepositoryConfiguration candidate = cached_;
        if constexpr (std::is_void_v<decltype(change(candidate))>) {
            change(candidate);
            save(candidate);
            cached_ = std::move(candidate);
        } else {
            auto result = change(candidate);
            save(candidate);
            cached_ = std::move(candidate);
            return result;
        }
    }

    /// add appends a destination and saves; one whose identifier is stored already is refused
    /// with StoreError::sharedIdentifier.
    void add(const Repository& repository);
    /// update replaces the first destination with the same identifier; throws
    /// StoreError::notFound, without saving, when there is none.
    void update(const Repository& repository);
    /// forget removes every destination with this identifier and saves, even when none matched.
    void forget(const RepositoryID& id);

private:
    RepositoryConfiguration load();
    void save(const RepositoryConfiguration& candidate);

    const std::filesystem::path fileURL_;
    mutable std::mutex lock_;
    RepositoryConfiguration cached_;
    // Set when the main file must never become the safety copy: it is empty, or damaged and
    // could not be moved aside, and the safety copy may hold the configuration.
    bool mainFileIsNoSafetyCopy_ = false;
};

} // namespace stowlark
