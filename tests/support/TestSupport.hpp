#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace stowlark::test {

/// TemporaryFolder is a fresh folder under the system's temporary folder, removed with
/// everything in it when the value goes away.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// ScopedTimeZone sets this process's time zone (TZ) and puts the old one back when it goes
/// away.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

/// fixturePath is the path of a file under tests/fixtures.
std::filesystem::path fixturePath(const std::string& relative);

/// readFile returns a whole file's bytes as text.
std::string readFile(const std::filesystem::path& path);

/// writeFile replaces a file's contents, creating missing parent folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);

/// secondsSince is the monotonic time since start, in seconds.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// residentMiB is this process's resident memory now, in MiB.
double residentMiB();

} // namespace stowlark::test
