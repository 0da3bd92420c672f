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
    /// StoreError is the store's own failure: a destination to update that is not stored,
    /// or a file written by a newer layout.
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

        static StoreError notFound(RepositoryID id) { return StoreError(NotFound{id}); }
        static StoreError unsupportedSchema(std::int64_t found, std::int64_t supported) {
            return StoreError(UnsupportedSchema{found, supported});
        }

        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
        bool operator==(const StoreError& other) const { return value_ == other.value_; }
        const char* what() const noexcept override { return text_.c_str(); }

    private:
        explicit StoreError(std::variant<NotFound, UnsupportedSchema> value);
        std::variant<NotFound, UnsupportedSchema> value_;
        std::string text_;
    };

    /// A file larger than this is not a configuration this system wrote: it is treated as
    /// damaged without being read into memory.
    static constexpr std::uintmax_t maximumFileSize = 64u << 20;

    /// RepositoryStore loads the configuration at `fileURL`. Throws the read error of an
    /// unreadable file and StoreError::unsupportedSchema for a file of a newer layout.
    explicit RepositoryStore(std::filesystem::path fileURL);

    RepositoryConfiguration configuration() const;
    std::vector<Repository> repositories() const;
    std::vector<SourceSet> sourceSets() const;

    /// repository is a copy of the first destination with this identifier, or nothing.
    std::optional<Repository> repository(const RepositoryID& id) const;

    /// mutate runs `change` on a copy of the configuration, saves the copy and only then
    /// makes it current; what the change or the save throws passes through and leaves
    /// memory and file as they were. `change` must not call this store.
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

    /// add appends a destination (without looking for one with the same identifier) and saves.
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
    // Set when a damaged file could not be moved aside: it must never become the safety copy.
    bool mainFileIsDamaged_ = false;
};

} // namespace stowlark
