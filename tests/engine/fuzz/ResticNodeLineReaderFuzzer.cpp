// Feeds arbitrary bytes through two JSON message streams, one reading "node" lines directly
// and one through the general JSON decoder; any difference in what they give is a crash.

#include "engine/output/ResticJSONStream.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stowlark;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ResticJSONStream direct(LineAccumulator::defaultMaximumLineLength);
    ResticJSONStream general(LineAccumulator::defaultMaximumLineLength,
                             ResticJSONStream::NodeReading::general);
    auto directMessages = direct.consume(bytes);
    auto generalMessages = general.consume(bytes);
    for (auto& message : direct.finish()) {
        directMessages.push_back(std::move(message));
    }
    for (auto& message : general.finish()) {
        generalMessages.push_back(std::move(message));
    }
    if (directMessages != generalMessages ||
        direct.malformedLineCount() != general.malformedLineCount() ||
        direct.unrecognizedTypes() != general.unrecognizedTypes()) {
        std::abort();
    }
    return 0;
}
