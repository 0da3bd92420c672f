#pragma once

#include <map>
#include <string>

namespace stowlark {

/// ResticRepositoryReference is everything restic needs to open one repository. The password
/// reaches restic only through the password channel, never on its command line or in its
/// environment.
struct ResticRepositoryReference {
    /// location is the repository text given after "--repo".
    std::string location;
    std::string password;
    /// environment holds extra variables laid over restic's base environment.
    std::map<std::string, std::string> environment;
    /// knownHost is the name ssh files an SFTP server's host key under, which the fix of a
    /// changed key names; empty for other kinds.
    std::string knownHost = {};

    bool operator==(const ResticRepositoryReference&) const = default;
};

} // namespace stowlark
