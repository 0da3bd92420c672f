#include "core/configuration/RepositoryStore.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/configuration/ConfigurationIdentifiers.hpp"
#include "core/model/Overloaded.hpp"
#include "core/system/PrivateFolders.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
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

using StoreError = RepositoryStore::StoreError;

/// FileContents is what reading one of the store's files found.
struct FileContents {
    bool exists = false;
    bool tooLarge = false;
    std::string bytes;
};

/// readConfigurationFile reads the main file or the safety copy. A file that is not a regular
/// file, or cannot be read, throws StoreError; an over-large one is not read at all.
FileContents readConfigurationFile(const fs::path& file) {
    try {
        return {true, false, readWholeFile(file, RepositoryStore::maximumFileSize)};
    } catch (const FileTooLarge&) {
        return {true, true, {}};
    } catch (const NotARegularFile&) {
        throw StoreError::notARegularFile(file.string());
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) {
            return {};
        }
        throw StoreError::fileAccess(error.what());
    }
}

/// fromSafetyCopy is the safety copy's configuration, or the empty one when it is missing,
/// unreadable or damaged. A safety copy of a newer layout, or one that is not a regular file,
/// is refused like the main file.
RepositoryConfiguration fromSafetyCopy(const fs::path& file) {
    FileContents backup;
    try {
        backup = readConfigurationFile(withExtension(file, "bak"));
    } catch (const StoreError& error) {
        if (error.get_if<StoreError::NotARegularFile>()) {
            throw;
        }
        return RepositoryConfiguration::empty();
    }
    if (!backup.exists || backup.tooLarge || backup.bytes.empty()) {
        return RepositoryConfiguration::empty();
    }
    return decodeConfiguration(backup.bytes).value_or(RepositoryConfiguration::empty());
}

/// quarantine moves a damaged file aside under the moment's name, never over a file moved
/// aside earlier in the same second; false when it could not be moved.
bool quarantine(const fs::path& file) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const auto name = fmt::format("corrupt-{}", seconds);
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            if (moveWithoutReplacing(
                    file, withExtension(
                              file, attempt == 0 ? name : fmt::format("{}-{}", name, attempt)))) {
                return true;
            }
        } catch (const std::system_error&) {
            return false;
        }
    }
    return false;
}

/// nonFiniteNumber is where the first number that is not finite sits, such as
/// "repositories[0].readDataPercentage": JSON would carry it as null, which the next start
/// could not read back.
std::optional<std::string> nonFiniteNumber(const Json& value, const std::string& where) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        return where;
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (auto found = nonFiniteNumber(member, where.empty() ? key : where + "." + key)) {
                return found;
            }
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto found = nonFiniteNumber(value[i], fmt::format("{}[{}]", where, i))) {
                return found;
            }
        }
    }
    return std::nullopt;
}

/// encode is the file's text for a configuration; one that JSON cannot carry back unchanged
/// throws StoreError::notEncodable.
std::string encode(const RepositoryConfiguration& configuration) {
    const Json document = configuration;
    if (const auto where = nonFiniteNumber(document, "")) {
        throw StoreError::notEncodable(fmt::format("{} is not a finite number", *where));
    }
    try {
        return document.dump(2);
    } catch (const Json::exception&) {
        throw StoreError::notEncodable("a text is not valid UTF-8");
    }
}

} // namespace

RepositoryStore::StoreError::StoreError(Payload value) : value_(std::move(value)) {
    text_ = std::visit(
        Overloaded{
            [](const NotFound& c) {
                return fmt::format("The destination {} is not stored.", c.id.description());
            },
            [](const UnsupportedSchema& c) {
                return fmt::format(
                    "The configuration file has layout version {}; this version reads up to {}.",
                    c.found, c.supported);
            },
            [](const FileAccess& c) {
                return fmt::format("The configuration file could not be read or saved ({}).",
                                   c.detail);
            },
            [](const NotARegularFile& c) {
                return fmt::format("“{}” is not a regular file, so it cannot hold the "
                                   "configuration; move it away and start Stowlark again.",
                                   c.path);
            },
            [](const NotEncodable& c) {
                return fmt::format("The configuration was not saved: {}.", c.detail);
            },
            [](const SharedIdentifier& c) {
                return fmt::format("The configuration was not saved: {}.", c.detail);
            },
        },
        value_);
}

RepositoryStore::RepositoryStore(std::filesystem::path fileURL) : fileURL_(std::move(fileURL)) {
    cached_ = load();
}

RepositoryConfiguration RepositoryStore::load() {
    removeLeftoverTemporaryFiles(fileURL_);
    removeLeftoverTemporaryFiles(withExtension(fileURL_, "bak"));
    const auto main = readConfigurationFile(fileURL_);
    if (!main.exists) {
        // A crash or a user may have lost the main file; the safety copy still holds the
        // configuration, and starting empty would overwrite it on the next save.
        return fromSafetyCopy(fileURL_);
    }
    if (!main.tooLarge) {
        if (main.bytes.empty()) {
            // A power loss can leave the main file empty; the safety copy holds the
            // configuration then, and the next save must not replace it by the empty file.
            mainFileIsNoSafetyCopy_ = true;
            return fromSafetyCopy(fileURL_);
        }
        if (auto decoded = decodeConfiguration(main.bytes)) {
            return *decoded;
        }
    }
    mainFileIsNoSafetyCopy_ = !quarantine(fileURL_);
    return fromSafetyCopy(fileURL_);
}

void RepositoryStore::save(const RepositoryConfiguration& candidate) {
    // Each destination's password, history and place in the source sets hang on its
    // identifier alone: two holders of one would take each other's.
    if (auto shared = sharedIdentifier(candidate)) {
        throw StoreError::sharedIdentifier(std::move(*shared));
    }
    // Encoded first, so that a configuration that cannot be saved leaves the disk untouched.
    const std::string bytes = encode(candidate);
    try {
        createPrivateFolders(fileURL_.has_parent_path() ? fileURL_.parent_path() : fs::path("."));
        std::error_code error;
        if (!mainFileIsNoSafetyCopy_ && fs::exists(fileURL_, error)) {
            try {
                copyFileAtomically(fileURL_, withExtension(fileURL_, "bak"));
            } catch (const std::exception&) {
                // A stale safety copy is better than none; the save itself goes on.
            }
        }
        writeFileAtomically(fileURL_, bytes, 0600);
    } catch (const std::system_error& error) {
        throw StoreError::fileAccess(error.what());
    }
    ::chmod(fileURL_.c_str(), 0600);
    mainFileIsNoSafetyCopy_ = false;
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
