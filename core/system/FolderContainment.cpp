/*
 * Compares paths purely as text. standardizedPath brings a path into one written form, and the
 * containment tests then match prefixes, which only hold when both sides were standardized first.
 */
#include "core/system/FolderContainment.hpp"

namespace stowlark::FolderContainment {

std::string standardizedPath(const std::string& path, const std::filesystem::path& home) {
    std::string expanded = path;
    // Only "~" alone or a leading "~/" expands; "~name" stays as written.
    if (expanded == "~" || expanded.rfind("~/", 0) == 0) {
        expanded = home.string() + expanded.substr(1);
    }
    if (expanded.empty()) {
        return expanded;
    }
    auto text = std::filesystem::path(expanded).lexically_normal().string();
    // lexically_normal keeps a trailing separator, as in "/a/b/". The loop strips it but leaves
    // "/" itself.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isStrictlyInside(const std::string& path, const std::string& folder) {
    // Every absolute path other than "/" lies below "/", which the plain prefix test with a
    // separator would miss.
    if (folder == "/") {
        return path.size() > 1 && path.front() == '/';
    }
    // The separator check keeps "/data2" from counting as inside "/data".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

bool isSameOrInside(const std::string& path, const std::string& folder) {
    return path == folder || isStrictlyInside(path, folder);
}

} // namespace stowlark::FolderContainment
