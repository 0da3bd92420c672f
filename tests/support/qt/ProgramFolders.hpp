#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <sys/stat.h>

namespace stowlark::test {

/// ProgramFolders makes, in the folder, the runtime, support, home, configuration, cache and
/// data folders the built program is started in, so that a test's copy touches nothing of the
/// user's; environment names them.
class ProgramFolders {
public:
    explicit ProgramFolders(std::filesystem::path folder) : folder_(std::move(folder)) {
        for (const char* name : {"runtime", "support", "home", "config", "cache", "data"}) {
            std::filesystem::create_directories(folder_ / name);
        }
        ::chmod((folder_ / "runtime").c_str(), 0700);
    }

    /// path is the folder's entry of that name.
    QString path(const char* name) const {
        return QString::fromStdString((folder_ / name).string());
    }

    /// environment is this process's environment with the program's folders in it, as a test
    /// run of the interface.
    QProcessEnvironment environment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", path("runtime"));
        environment.insert("STOWLARK_SUPPORT_DIR", path("support"));
        environment.insert("HOME", path("home"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_CACHE_HOME", path("cache"));
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("STOWLARK_UI_TESTING", "1");
        return environment;
    }

private:
    std::filesystem::path folder_;
};

} // namespace stowlark::test
