/*
 * Decodes the payload of a verbose_status line, which describes one processed item, into
 * ResticVerboseStatus with every key optional.
 */
#include "engine/output/ResticVerboseStatus.hpp"

#include "engine/output/ResticJSONDecoding.hpp"

namespace stowlark {

void from_json(const Json& json, ResticVerboseStatus& status) {
    json::object(json);
    status.action = json::optionalString(json, "action");
    status.item = json::optionalString(json, "item");
    // duration is in fractional seconds, hence read as a number.
    status.duration = resticjson::optionalNumber(json, "duration");
    status.dataSize = json::optionalInteger(json, "data_size");
    status.totalFiles = json::optionalInteger(json, "total_files");
}

} // namespace stowlark
