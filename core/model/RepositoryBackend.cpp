/*
 * Turns a RepositoryBackend into the repository text restic is given, into names for people and
 * diagnostics, and into JSON and back. Most queries dispatch on the held case with std::visit over
 * an Overloaded visitor. Those without a RemovableDisks argument use RemovableDisks::system(), so
 * external-disk paths and removable judgements follow the disks mounted at the moment of the call.
 * The JSON form is a single-key object named after the case: json::encodeCase writes it, caseName
 * followed by casePayload reads it, and the case factories build the decoded value.
 */
#include "core/model/RepositoryBackend.hpp"

#include "core/model/Overloaded.hpp"
#include "core/system/RemovableDisks.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace stowlark {

namespace {

// With "/Backups" the result is the volume path, a slash and "Backups"; with "//Backups" one slash
// is removed and "/Backups" is appended after the separating slash.
std::string externalDiskLocation(const RemovableDisks& disks,
                                 const RepositoryBackend::ExternalDisk& disk) {
    std::string_view relative = disk.relativePath;
    if (relative.starts_with('/')) {
        // Exactly one slash: a second one is kept, as the user wrote it.
        relative.remove_prefix(1);
    }
    return fmt::format("{}/{}", disks.volumePath(disk.volumeName).string(), relative);
}

std::string sftpLocation(const RepositoryBackend::Sftp& sftp) {
    if (!sftp.port && RepositoryBackend::isBracketedIPv6(sftp.host)) {
        // restic's short form ends the host at its first colon; the URL form reads the
        // brackets. Its path follows the host's slash, so a relative path stays relative.
        return fmt::format("sftp://{}@{}/{}", sftp.user, sftp.host, sftp.path);
    }
    // User u, host h, path "data" and no port give "sftp:u@h:data".
    if (!sftp.port) {
        // restic's short form; a path without a leading slash is relative to the login folder.
        return "sftp:" + sftp.user + "@" + sftp.host + ":" + sftp.path;
    }
    // In restic's URL form an absolute path follows a double slash.
    const std::string path = sftp.path.starts_with('/') ? sftp.path : "/" + sftp.path;
    return fmt::format("sftp://{}@{}:{}/{}", sftp.user, sftp.host, *sftp.port, path);
}

constexpr std::string_view localFolderCase = "localFolder";
constexpr std::string_view externalDiskCase = "externalDisk";
constexpr std::string_view sftpCase = "sftp";
constexpr std::string_view s3CompatibleCase = "s3Compatible";

} // namespace

bool RepositoryBackend::isBracketedIPv6(std::string_view host) {
    // A host under three characters such as "[]" is ruled out; inet_pton returning 1 means the
    // inner text is a valid IPv6 address, so "[::1]" passes while "[host]" or an unbracketed "::1"
    // does not.
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    const std::string address(host.substr(1, host.size() - 2));
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// Host "[::1]" gives "::1" with no port or port 22, and "[::1]:2222" on port 2222; "example.org"
// on port 2200 gives "[example.org]:2200".
std::string RepositoryBackend::Sftp::knownHostName() const {
    const bool bracketed = isBracketedIPv6(host);
    const std::string bare = bracketed ? host.substr(1, host.size() - 2) : host;
    if (!port || *port == 22) {
        return bare;
    }
    return fmt::format("[{}]:{}", bare, *port);
}

// Each factory wraps its case in the private constructor; the default constructor gives an empty
// local folder.
RepositoryBackend RepositoryBackend::localFolder(std::string path) {
    return RepositoryBackend(LocalFolder{std::move(path)});
}

RepositoryBackend RepositoryBackend::externalDisk(std::string volumeName, std::string relativePath,
                                                  std::optional<std::string> volumeUUID) {
    return RepositoryBackend(
        ExternalDisk{std::move(volumeName), std::move(relativePath), std::move(volumeUUID)});
}

RepositoryBackend RepositoryBackend::sftp(std::string user, std::string host,
                                          std::optional<std::int64_t> port, std::string path) {
    return RepositoryBackend(Sftp{std::move(user), std::move(host), port, std::move(path)});
}

RepositoryBackend RepositoryBackend::s3Compatible(S3Settings settings) {
    return RepositoryBackend(S3Compatible{std::move(settings)});
}

std::string RepositoryBackend::resticLocation() const {
    return resticLocation(RemovableDisks::system());
}

// A local folder's path is used as stored; only an external disk consults disks.
std::string RepositoryBackend::resticLocation(const RemovableDisks& disks) const {
    return std::visit(
        Overloaded{
            [](const LocalFolder& folder) { return folder.path; },
            [&](const ExternalDisk& disk) { return externalDiskLocation(disks, disk); },
            [](const Sftp& server) { return sftpLocation(server); },
            [](const S3Compatible& s3) { return s3.settings.resticLocation(); },
        },
        value_);
}

std::string RepositoryBackend::kindName() const {
    return kindName(RemovableDisks::system());
}

// A local folder on a removable disk reads "External disk"; S3 storage reads as its provider's
// display name, such as "Backblaze B2".
std::string RepositoryBackend::kindName(const RemovableDisks& disks) const {
    return std::visit(
        Overloaded{
            [&](const LocalFolder&) {
                return std::string(isRemovable(disks) ? "External disk" : "Folder");
            },
            [](const ExternalDisk&) { return std::string("External disk"); },
            [](const Sftp&) { return std::string("SFTP server"); },
            [](const S3Compatible& s3) { return std::string(displayName(s3.settings.provider)); },
        },
        value_);
}

// S3 storage is named by the provider's raw value, for example "b2 bucket"; the local-folder case
// judges removability against the system's disks.
std::string RepositoryBackend::redactedDescription() const {
    return std::visit(Overloaded{
                          [this](const LocalFolder&) {
                              return std::string(isRemovable() ? "external disk" : "local folder");
                          },
                          [](const ExternalDisk&) { return std::string("external disk"); },
                          [](const Sftp&) { return std::string("sftp server"); },
                          [](const S3Compatible& s3) {
                              return std::string(rawValue(s3.settings.provider)) + " bucket";
                          },
                      },
                      value_);
}

bool RepositoryBackend::isRemovable() const {
    return isRemovable(RemovableDisks::system());
}

// A folder counts as removable when disks.volumeFolder finds a volume for its path; an external
// disk always counts, while SFTP and S3 never do.
bool RepositoryBackend::isRemovable(const RemovableDisks& disks) const {
    if (const auto* folder = get_if<LocalFolder>()) {
        return disks.volumeFolder(folder->path).has_value();
    }
    return is<ExternalDisk>();
}

bool RepositoryBackend::isNetworked() const {
    return is<Sftp>() || is<S3Compatible>();
}

// Only folder and disk destinations are inspected, by their current restic location; when several
// findings come back, the first one's service is taken.
std::optional<CloudStorageDetector::Service> RepositoryBackend::syncService() const {
    if (isNetworked()) {
        return std::nullopt;
    }
    const auto findings = CloudStorageDetector::inspect({resticLocation()});
    if (findings.empty()) {
        return std::nullopt;
    }
    return findings.front().service;
}

// An absent volumeUUID or port is left out rather than written as null, and the S3 settings sit
// under the key "_0" inside the case object.
void to_json(Json& out, const RepositoryBackend& backend) {
    out = std::visit(Overloaded{
                         [](const RepositoryBackend::LocalFolder& folder) {
                             return json::encodeCase(localFolderCase, Json{{"path", folder.path}});
                         },
                         [](const RepositoryBackend::ExternalDisk& disk) {
                             Json payload = Json::object();
                             payload["volumeName"] = disk.volumeName;
                             payload["relativePath"] = disk.relativePath;
                             if (disk.volumeUUID) {
                                 payload["volumeUUID"] = *disk.volumeUUID;
                             }
                             return json::encodeCase(externalDiskCase, std::move(payload));
                         },
                         [](const RepositoryBackend::Sftp& sftp) {
                             Json payload = Json::object();
                             payload["user"] = sftp.user;
                             payload["host"] = sftp.host;
                             if (sftp.port) {
                                 payload["port"] = *sftp.port;
                             }
                             payload["path"] = sftp.path;
                             return json::encodeCase(sftpCase, std::move(payload));
                         },
                         [](const RepositoryBackend::S3Compatible& s3) {
                             return json::encodeCase(s3CompatibleCase, Json{{"_0", s3.settings}});
                         },
                     },
                     backend.value());
}

// backend is assigned only after every field has been read, so a throw leaves it unchanged; the
// final else is S3 because caseName returns only a listed name.
void from_json(const Json& in, RepositoryBackend& backend) {
    const auto name =
        json::caseName(in, {localFolderCase, externalDiskCase, sftpCase, s3CompatibleCase});
    const Json& payload = json::casePayload(in, name);
    if (name == localFolderCase) {
        backend = RepositoryBackend::localFolder(json::string(payload, "path"));
    } else if (name == externalDiskCase) {
        backend = RepositoryBackend::externalDisk(json::string(payload, "volumeName"),
                                                  json::string(payload, "relativePath"),
                                                  json::optionalString(payload, "volumeUUID"));
    } else if (name == sftpCase) {
        backend = RepositoryBackend::sftp(
            json::string(payload, "user"), json::string(payload, "host"),
            json::optionalInteger(payload, "port"), json::string(payload, "path"));
    } else {
        backend = RepositoryBackend::s3Compatible(json::member(payload, "_0").get<S3Settings>());
    }
}

} // namespace stowlark
