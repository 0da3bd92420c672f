#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace stowlark {

/// Environment looks one environment variable up by name; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

/// processEnvironment looks variables up in this process's environment at each call.
Environment processEnvironment();

/// fixedEnvironment looks variables up in the given table only.
Environment fixedEnvironment(std::map<std::string, std::string> variables);

/// nonEmptyVariable is the variable's value when it is set and not empty.
std::optional<std::string> nonEmptyVariable(const Environment& environment,
                                            const std::string& name);

} // namespace stowlark
