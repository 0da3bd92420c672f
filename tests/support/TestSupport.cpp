/*
 * Test helpers: a temporary folder removed with its contents, a scoped override of TZ, and
 * whole-file reads and writes, with fixtures found under the STOWLARK_FIXTURES_DIR folder.
 */
#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace stowlark::test {

TemporaryFolder::TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stowlark-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Errors are ignored here so that a destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
    // The old zone is kept only when TZ was set, so the destructor unsets TZ instead of setting it
    // to an empty value.
    if (const char* old = std::getenv("TZ")) {
        old_ = old;
    }
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (old_) {
        ::setenv("TZ", old_->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

std::filesystem::path fixturePath(const std::string& relative) {
    return std::filesystem::path(STOWLARK_FIXTURES_DIR) / relative;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // The stream is checked only after writing, so one check catches both a failed open and a
    // failed write.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace stowlark::test
