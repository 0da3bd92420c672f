#pragma once

#include <exception>
#include <string>

namespace stowlark {

/// creationFailureSentence is what a setup sheet shows when preparing or creating a
/// destination failed: a StowlarkError's message, a sentence for each of the creation
/// guard's refusals (never their bare names), else the error's own description.
std::string creationFailureSentence(const std::exception_ptr& failure);

} // namespace stowlark
