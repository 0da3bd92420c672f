#pragma once

#include "core/model/StowlarkError.hpp"

#include <string>

namespace stowlark {

/// structuralDescription names the error's case and lists its values in parentheses with
/// their labels, texts in double quotes, absent values as nil: "timedOut(after: 3600.0)".
/// Run records keep it beside the sentence so that a failure can be told apart later.
std::string structuralDescription(const StowlarkError& error);

} // namespace stowlark
