#pragma once

#include "core/model/StowlarkError.hpp"

#include <string>

namespace stowlark {

/// structuralDescription names the error's case and lists its values in parentheses with
/// their labels, texts in double quotes, absent values as nil: "timedOut(after: 3600.0)".
/// Run records keep it beside the sentence so that a failure can be told apart later.
std::string structuralDescription(const StowlarkError& error);

/// storedErrorDetail is what a run record keeps of an error, redacted: its sentence, then its
/// structural description in square brackets. The description quotes no "[", so the last
/// " [" that opens a case is where the sentence ends, whatever the sentence holds.
std::string storedErrorDetail(const StowlarkError& error);

} // namespace stowlark
