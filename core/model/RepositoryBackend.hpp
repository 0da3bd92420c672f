#pragma once

#include "core/exclusions/CloudStorageDetector.hpp"
#include "core/model/JsonCoding.hpp"
#include "core/model/S3Settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace stowlark {

class RemovableDisks;

/// RepositoryBackend is the kind of place a destination's restic repository lives in: a
/// local folder, a folder on an external disk, an SFTP server or S3-compatible storage.
class RepositoryBackend {
public:
    /// LocalFolder is an absolute folder path on this computer.
    struct LocalFolder {
        std::string path;
        bool operator==(const LocalFolder&) const = default;
    };
    /// ExternalDisk is a folder on a removable disk, named by the volume's name and the
    /// folder's path inside it; the volume UUID is only stored.
    struct ExternalDisk {
        std::string volumeName;
        std::string relativePath;
        std::optional<std::string> volumeUUID;
        bool operator==(const ExternalDisk&) const = default;
    };
    /// Sftp is a folder on an SFTP server; without a port SSH uses its default one.
    struct Sftp {
        std::string user;
        /// host is a name, an IPv4 address or an IPv6 address in square brackets ("[::1]").
        std::string host;
        std::optional<std::int64_t> port;
        std::string path;
        /// knownHostName is the name ssh files the server's host key under in known_hosts:
        /// the host alone (an IPv6 address without its brackets) on port 22, "[host]:port" on
        /// any other port.
        std::string knownHostName() const;
        bool operator==(const Sftp&) const = default;
    };
    /// S3Compatible is a bucket on an S3-compatible service.
    struct S3Compatible {
        S3Settings settings;
        bool operator==(const S3Compatible&) const = default;
    };

    using Value = std::variant<LocalFolder, ExternalDisk, Sftp, S3Compatible>;

    /// RepositoryBackend() is a local folder with an empty path, a placeholder for decoding.
    RepositoryBackend() = default;

    static RepositoryBackend localFolder(std::string path);
    static RepositoryBackend externalDisk(std::string volumeName, std::string relativePath,
                                          std::optional<std::string> volumeUUID);
    static RepositoryBackend sftp(std::string user, std::string host,
                                  std::optional<std::int64_t> port, std::string path);
    static RepositoryBackend s3Compatible(S3Settings settings);

    /// isBracketedIPv6 is true for an IPv6 address in square brackets ("[::1]"), the one form
    /// in which a host may hold colons.
    static bool isBracketedIPv6(std::string_view host);

    template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
    const Value& value() const { return value_; }

    /// resticLocation is the repository text restic is given; an external disk is looked
    /// for where this computer's removable disks are mounted now.
    std::string resticLocation() const;

    /// resticLocation is the same text with an external disk looked for where disks says.
    std::string resticLocation(const RemovableDisks& disks) const;

    /// kindName is the kind as people read it, such as "External disk": a folder on a
    /// removable disk reads as one.
    std::string kindName() const;
    /// kindName is the same with removable disks judged by disks.
    std::string kindName(const RemovableDisks& disks) const;

    /// redactedDescription names the kind without any address, for diagnostics.
    std::string redactedDescription() const;

    /// isRemovable is true for an external disk and for a folder on a removable disk.
    bool isRemovable() const;
    /// isRemovable is the same with removable disks judged by disks.
    bool isRemovable(const RemovableDisks& disks) const;

    /// isNetworked is true for SFTP and object storage.
    bool isNetworked() const;

    /// syncService is the cloud-sync service whose folder holds a folder or disk
    /// destination; network destinations have none.
    std::optional<CloudStorageDetector::Service> syncService() const;

    bool operator==(const RepositoryBackend&) const = default;

private:
    explicit RepositoryBackend(Value value) : value_(std::move(value)) {}

    Value value_;
};

void to_json(Json& out, const RepositoryBackend& backend);
void from_json(const Json& in, RepositoryBackend& backend);

} // namespace stowlark
