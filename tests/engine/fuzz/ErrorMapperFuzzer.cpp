// Maps arbitrary standard-error text and JSON lines, with an exit code and flags the input
// chooses, through the error mapper; nothing may crash or throw.

#include "engine/output/ErrorMapper.hpp"
#include "engine/output/ResticJSONStream.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stowlark;
    if (size < 2) {
        return 0;
    }
    const std::int32_t exitCode = data[0] % 16;
    const std::uint8_t flags = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The second half of the text also arrives as restic's JSON lines.
    ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
    std::vector<ResticMessage> messages;
    const auto keep = [&](const ResticMessage& message) { messages.push_back(message); };
    stream.consume(text.substr(text.size() / 2), keep);
    stream.finish(keep);
    std::optional<std::int32_t> signal;
    if (flags & 4) {
        signal = flags >> 3;
    }
    (void)ErrorMapper::map("/repo", exitCode, signal, text.substr(0, text.size() / 2), 1.5,
                           flags & 1, flags & 2, messages);
    (void)ErrorMapper::permanentBackendFailure(text, "/repo");
    (void)ErrorMapper::indicatesUnusableCache(text);
    (void)ErrorMapper::lockInfo(text, "/repo");
    (void)parseGoDuration(text);
    return 0;
}
