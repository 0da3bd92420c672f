#include "core/configuration/RepositoryStore.hpp"

#include "core/configuration/AtomicFile.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <sys/stat.h>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

fs::path withExtension(const fs::path& file, const std::string& extension) {
    return fs::path(file.string() + "." + extension);
}

/// Decoded is what one file holds: a configuration, or nothing usable.
using Decoded = std::optional<RepositoryConfiguration>;

/// decodeConfiguration reads the layout version before anything else, so that a newer file
/// is refused (and left alone) even when the rest of it is not this version's layout.
Decoded decodeConfiguration(const std::string& bytes) {
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (document.is_object()) {
        const auto version = document.find("schemaVersion");
        if (version != document.end() && version->is_number()) {
            try {
                const auto found = json::integer(*version);
                if (found > RepositoryConfiguration::currentSchemaVersion) {
                    throw RepositoryStore::StoreError::unsupportedSchema(
                        found, RepositoryConfiguration::currentSchemaVersion);
                }
            } catch (const DecodingError&) {
                return std::nullopt;
            }
        }
    }
    try {
        return document.get<RepositoryConfiguration>();
    } catch (const DecodingError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

/// readAndDecode reads a file that exists; an over-large file counts as undecodable.
Decoded readAndDecode(const fs::path& file) {
    std::string bytes;
    try {
        bytes = readWholeFile(file, RepositoryStore::maximumFileSize);
    } catch (const FileTooLarge&) {
        return std::nullopt;
    }
    if (bytes.empty()) {
        return RepositoryConfiguration::empty();
    }
    return decodeConfiguration(bytes);
}

/// fromSafetyCopy is the safety copy's configuration, or the empty one when it is missing,
/// unreadable or damaged. A safety copy of a newer layout is refused like the main file.
RepositoryConfiguration fromSafetyCopy(const fs::path& file) {
    const auto backup = withExtension(file, "bak");
    std::error_code error;
    if (!fs::exists(backup, error)) {
        return RepositoryConfiguration::empty();
    }
    Decoded decoded;
    try {
        decoded = readAndDecode(backup);
    } catch (const std::system_error&) {
        return RepositoryConfiguration::empty();
    }
    return decoded.value_or(RepositoryConfiguration::empty());
}

} // namespace

RepositoryStore::StoreError::StoreError(std::variant<NotFound, UnsupportedSchema> value)
    : value_(std::move(value)) {
    if (const auto* notFound = std::get_if<NotFound>(&value_)) {
        text_ = fmt::format("The destination {} is not stored.", notFound->id.description());
    } else {
        const auto& unsupported = std::get<UnsupportedSchema>(value_);
        text_ = fmt::format(
            "The configuration file has layout version {}; this version reads up to {}.",
            unsupported.found, unsupported.supported);
    }
}

RepositoryStore::RepositoryStore(std::filesystem::path fileURL) : fileURL_(std::move(fileURL)) {
    cached_ = load();
}

RepositoryConfiguration RepositoryStore::load() {
    std::error_code error;
    const auto status = fs::status(fileURL_, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw std::system_error(error, "read " + fileURL_.string());
    }
    if (!fs::exists(status)) {
        // A crash or a user may have lost the main file; the safety copy still holds the
        // configuration, and starting empty would overwrite it on the next save.
        return fromSafetyCopy(fileURL_);
    }
    std::string bytes;
    bool tooLarge = false;
    try {
        bytes = readWholeFile(fileURL_, maximumFileSize);
    } catch (const FileTooLarge&) {
        tooLarge = true;
    }
    if (!tooLarge) {
        if (bytes.empty()) {
            return RepositoryConfiguration::empty();
        }
        if (auto decoded = decodeConfiguration(bytes)) {
            return *decoded;
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    fs::rename(fileURL_, withExtension(fileURL_, fmt::format("corrupt-{}", seconds)), error);
    mainFileIsDamaged_ = static_cast<bool>(error);
    return fromSafetyCopy(fileURL_);
}

void RepositoryStore::save(const RepositoryConfiguration& candidate) {
    const auto folder = fileURL_.has_parent_path() ? fileURL_.parent_path() : fs::path(".");
    fs::create_directories(folder);

    std::error_code error;
    if (!mainFileIsDamaged_ && fs::exists(fileURL_, error)) {
        try {
            copyFileAtomically(fileURL_, withExtension(fileURL_, "bak"));
        } catch (const std::system_error&) {
            // A stale safety copy is better than none; the save itself goes on.
        }
    }

    const std::string bytes = Json(candidate).dump(2);
    writeFileAtomically(fileURL_, bytes, 0600);
    ::chmod(fileURL_.c_str(), 0600);
    mainFileIsDamaged_ = false;
}

RepositoryConfiguration RepositoryStore::configuration() const {
    std::lock_guard guard(lock_);
    return cached_;
}

std::vector<Repository> RepositoryStore::repositories() const {
    std::lock_guard guard(lock_);
    return cached_.repositories;
}

std::vector<SourceSet> RepositoryStore::sourceSets() const {
    std::lock_guard guard(lock_);
    return cached_.sourceSets;
}

std::optional<Repository> RepositoryStore::repository(const RepositoryID& id) const {
    std::lock_guard guard(lock_);
    const auto& list = cached_.repositories;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Repository& r) { return r.id == id; });
    if (found == list.end()) {
        return std::nullopt;
    }
    return *found;
}

void RepositoryStore::add(const Repository& repository) {
    mutate([&](RepositoryConfiguration& configuration) {
        configuration.repositories.push_back(repository);
    });
}

void RepositoryStore::update(const Repository& repository) {
    mutate([&](RepositoryConfiguration& configuration) {
        auto& list = configuration.repositories;
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const Repository& r) { return r.id == repository.id; });
        if (found == list.end()) {
            throw StoreError::notFound(repository.id);
        }
        *found = repository;
    });
}

void RepositoryStore::forget(const RepositoryID& id) {
    mutate([&](RepositoryConfiguration& configuration) {
        std::erase_if(configuration.repositories, [&](const Repository& r) { return r.id == id; });
    });
}

} // namespace stowlark
