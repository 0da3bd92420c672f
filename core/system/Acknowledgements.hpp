#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace stowlark {

/// ResourceBundle is where the framework's installed resources are found: folders of licence
/// texts, looked through in order.
struct ResourceBundle {
    std::vector<std::filesystem::path> licenseFolders;

    bool operator==(const ResourceBundle&) const = default;

    /// stowlarkKit is the framework's own bundle: the licence folder of the running program's
    /// tree, then a "licenses" folder beside the program, then the source tree's for
    /// development builds.
    static ResourceBundle stowlarkKit();
};

/// Acknowledgements lists the open-source components that Stowlark acknowledges, with their
/// licence texts.
struct Acknowledgements {
    Acknowledgements() = delete;

    /// Component is one acknowledged component; components are told apart by name.
    struct Component {
        std::string name;
        std::string version;
        std::string licenseName;
        std::string url;
        std::string why;
        std::string licenseFile;

        bool operator==(const Component&) const = default;

        /// id is the component's name.
        const std::string& id() const { return name; }
    };

    /// EngineInUse is the restic that runs: the version it reports, empty when unknown, and
    /// whether it is the application's own copy rather than the system's.
    struct EngineInUse {
        std::string version;
        bool isBundled = false;
    };

    /// components is the list in display order: restic as the engine in use, then the
    /// libraries the program is built with, at the versions of the packages it was built
    /// against.
    static std::vector<Component> components(const EngineInUse& engine);
    /// components without an engine names restic's version as unknown.
    static std::vector<Component> components();

    /// licenseText is the UTF-8 text of the component's licence file from the first bundle
    /// folder that has it, or a sentence saying it could not be loaded. Never fails.
    static std::string licenseText(const Component& component,
                                   const ResourceBundle& bundle = ResourceBundle::stowlarkKit());
};

} // namespace stowlark
