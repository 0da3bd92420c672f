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

    /// stowlarkKit is the framework's own bundle: the installed licence folder, then a
    /// "licenses" folder beside the running program, then the source tree's for development
    /// builds.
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

    /// components is the fixed list, in display order.
    static const std::vector<Component>& components();

    /// licenseText is the UTF-8 text of the component's licence file from the first bundle
    /// folder that has it, or a sentence saying it could not be loaded. Never fails.
    static std::string licenseText(const Component& component,
                                   const ResourceBundle& bundle = ResourceBundle::stowlarkKit());
};

} // namespace stowlark
