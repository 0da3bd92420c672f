/*
 * Drives a ResticJSONStream over a byte string in fixed-size chunks and gathers every message it
 * emits.
 */
#include "tests/support/MessageTestSupport.hpp"

#include <algorithm>

namespace stowlark::test {

std::vector<ResticMessage> decodeMessages(ResticJSONStream& stream, std::string_view bytes,
                                          std::size_t chunkSize) {
    std::vector<ResticMessage> messages;
    const auto keep = [&](const ResticMessage& message) { messages.push_back(message); };
    // A chunk size of 0 would never advance; the npos default gives one chunk, and at + npos then
    // passes the end.
    chunkSize = std::max<std::size_t>(chunkSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += chunkSize) {
        stream.consume(bytes.substr(at, chunkSize), keep);
    }
    stream.finish(keep);
    return messages;
}

std::vector<ResticMessage> decodeMessages(std::string_view bytes) {
    ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
    return decodeMessages(stream, bytes);
}

} // namespace stowlark::test
