/*
 * Builds two Environment lookups: one reads the process environment through getenv at each call,
 * the other answers only from a map it owns. nonEmptyVariable treats a set but empty value as
 * unset.
 */
#include "core/system/Environment.hpp"

#include <cstdlib>

namespace stowlark {

Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str())) {
            // The value is copied at once, because getenv's storage can change with the
            // environment.
            return std::string(value);
        }
        return std::nullopt;
    };
}

Environment fixedEnvironment(std::map<std::string, std::string> variables) {
    return
        [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
            if (const auto found = variables.find(name); found != variables.end()) {
                return found->second;
            }
            return std::nullopt;
        };
}

std::optional<std::string> nonEmptyVariable(const Environment& environment,
                                            const std::string& name) {
    auto value = environment(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace stowlark
