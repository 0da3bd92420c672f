// Feeds arbitrary bytes, cut into chunks of a size the input chooses, through a JSON message
// stream and the whole-document decoders; nothing may crash or throw anything else.

#include "engine/output/RepositoryStats.hpp"
#include "engine/output/ResticJSONStream.hpp"
#include "engine/output/ResticRepositoryConfig.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stowlark;
    if (size == 0) {
        return 0;
    }
    const std::size_t chunkSize = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    ResticJSONStream stream(data[0] & 0x80 ? 48 : LineAccumulator::defaultMaximumLineLength);
    const auto look = [](const ResticMessage& message) {
        if (const auto* node = message.get_if<ResticNode>()) {
            (void)node->kind();
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += chunkSize) {
        stream.consume(bytes.substr(at, chunkSize), look);
    }
    stream.finish(look);
    (void)stream.sawUnparseableOutput();
    try {
        (void)stream.decodeArray<ResticSnapshot>(bytes);
    } catch (const StowlarkError&) {
    }
    try {
        (void)stream.decodeObject<ResticRepositoryConfig>(bytes);
    } catch (const StowlarkError&) {
    }
    try {
        (void)stream.decodeObject<RepositoryStats>(bytes);
    } catch (const StowlarkError&) {
    }
    return 0;
}
