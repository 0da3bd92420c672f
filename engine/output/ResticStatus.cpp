/*
 * Decodes the payload of a status line into ResticStatus. Every key is read as optional, so a key
 * restic leaves out stays absent, as the backup counts do during a restore.
 */
#include "engine/output/ResticStatus.hpp"

#include "engine/output/ResticJSONDecoding.hpp"

namespace stowlark {

void from_json(const Json& json, ResticStatus& status) {
    using namespace resticjson;
    json::object(json);
    // percent_done is a fraction such as 0.25, so it is read as a number rather than an integer.
    status.percentDone = optionalNumber(json, "percent_done");
    status.totalFiles = json::optionalInteger(json, "total_files");
    status.totalBytes = json::optionalInteger(json, "total_bytes");
    status.filesDone = json::optionalInteger(json, "files_done");
    status.bytesDone = json::optionalInteger(json, "bytes_done");
    // current_files is a list of strings, taken whole or left absent.
    status.currentFiles = optionalStrings(json, "current_files");
    status.errorCount = json::optionalInteger(json, "error_count");
    status.secondsElapsed = json::optionalInteger(json, "seconds_elapsed");
    // seconds_remaining may be missing even when seconds_elapsed is present; the two are read
    // independently.
    status.secondsRemaining = json::optionalInteger(json, "seconds_remaining");
    status.filesRestored = json::optionalInteger(json, "files_restored");
    status.bytesRestored = json::optionalInteger(json, "bytes_restored");
    status.filesSkipped = json::optionalInteger(json, "files_skipped");
    status.bytesSkipped = json::optionalInteger(json, "bytes_skipped");
}

} // namespace stowlark
