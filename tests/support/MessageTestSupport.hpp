#pragma once

#include "engine/output/ResticJSONStream.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace stowlark::test {

/// decodeMessages feeds the bytes to the stream in chunks of chunkSize bytes (all at once by
/// default), finishes it, and returns a copy of every message it handed on, in order.
std::vector<ResticMessage> decodeMessages(ResticJSONStream& stream, std::string_view bytes,
                                          std::size_t chunkSize = std::string_view::npos);

/// decodeMessages decodes the bytes with a fresh stream of the default line length.
std::vector<ResticMessage> decodeMessages(std::string_view bytes);

} // namespace stowlark::test
