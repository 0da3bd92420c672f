/*
 * Decodes restic's JSON records from simdjson On-Demand objects, driven by tables. Each record
 * type has a constant array of Members, each pairing a key with a reader for one field and, for
 * optional fields, a clearer. readRecord walks an object once and matches each key against the
 * table, starting just after the previous match. It reads the value through the readValue overload
 * chosen by the field's type, then clears optional fields that were not seen or fails on a missing
 * required one. The "initialized" and exit-error messages use a lenient walk that keeps only
 * values of the expected type. Every failure is reported through ReadError.
 */
#include "engine/output/ResticRecordReading.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace stowlark::resticjson {

namespace {

using simdjson::error_code;
using simdjson::INCORRECT_TYPE;
using simdjson::NO_SUCH_FIELD;
using simdjson::NUMBER_OUT_OF_RANGE;
using simdjson::SUCCESS;

// Values, by the type of the field they fill. A failed read may leave the field half
// filled: the record is then dropped whole.

error_code readValue(ondemand::value& value, std::string& out, ReadError&) {
    // The view points into the parser's buffer; assign copies it into out and reuses out's
    // existing capacity.
    std::string_view text;
    if (const auto failure = value.get_string().get(text)) {
        return failure;
    }
    out.assign(text);
    return SUCCESS;
}

error_code readValue(ondemand::value& value, std::int64_t& out, ReadError&) {
    return value.get_int64().get(out);
}

template <typename Unsigned>
requires std::is_unsigned_v<Unsigned> error_code readValue(ondemand::value& value, Unsigned& out,
                                                           ReadError&) {
    // The value is read as 64 bits and then checked against the field's range. For a uint32 field,
    // 4294967296 gives NUMBER_OUT_OF_RANGE; for a uint64 field the check is never true.
    std::uint64_t number = 0;
    if (const auto failure = value.get_uint64().get(number)) {
        return failure;
    }
    if (number > std::numeric_limits<Unsigned>::max()) {
        return NUMBER_OUT_OF_RANGE;
    }
    out = static_cast<Unsigned>(number);
    return SUCCESS;
}

error_code readValue(ondemand::value& value, double& out, ReadError&) {
    return value.get_double().get(out);
}

error_code readValue(ondemand::value& value, bool& out, ReadError&) {
    return value.get_bool().get(out);
}

error_code readValue(ondemand::value& value, Date& out, ReadError& error) {
    std::string_view text;
    if (const auto failure = value.get_string().get(text)) {
        return failure;
    }
    const auto parsed = parseInternetDateTime(text, true);
    // The text is kept in the error so that description can quote it. INCORRECT_TYPE makes
    // isSyntax treat the failure as a wrong shape, not broken JSON.
    if (!parsed) {
        error.date = text;
        return INCORRECT_TYPE;
    }
    out = *parsed;
    return SUCCESS;
}

// A list of texts keeps the storage of the texts it held before.
error_code readValue(ondemand::value& value, std::vector<std::string>& out, ReadError&) {
    ondemand::array array;
    if (const auto failure = value.get_array().get(array)) {
        return failure;
    }
    // Existing strings are overwritten in place. If out held 3 entries and the array has 2, both
    // are assigned and resize drops the third; with 5, three are assigned and two are appended.
    std::size_t count = 0;
    for (auto element : array) {
        std::string_view text;
        if (const auto failure = element.get_string().get(text)) {
            return failure;
        }
        if (count < out.size()) {
            out[count].assign(text);
        } else {
            out.emplace_back(text);
        }
        ++count;
    }
    out.resize(count);
    return SUCCESS;
}

// Declared ahead because the optional overload and the member tables need them; they are defined
// once summaryMembers and itemErrorDetailMembers exist.
error_code readValue(ondemand::value& value, ResticSummary& out, ReadError& error);
error_code readValue(ondemand::value& value, ResticItemError::Detail& out, ReadError& error);

// An optional field is absent for null and otherwise reuses the value it held.
template <typename T>
error_code readValue(ondemand::value& value, std::optional<T>& out, ReadError& error) {
    // The null check must come first: for a value that is not null, the same value is then read by
    // the inner overload.
    bool isNull = false;
    if (const auto failure = value.is_null().get(isNull)) {
        return failure;
    }
    if (isNull) {
        out.reset();
        return SUCCESS;
    }
    // An engaged optional is read into in place, keeping the storage of its texts; an empty one is
    // emplaced first.
    return readValue(value, out ? *out : out.emplace(), error);
}

// Only fields whose type is std::optional get a clear function in member.
template <typename T> constexpr bool isOptional = false;
template <typename T> constexpr bool isOptional<std::optional<T>> = true;

template <typename Record> struct Member {
    std::string_view key;
    error_code (*read)(ondemand::value&, Record&, ReadError&);
    // clear empties an optional field the line did not carry; a required one fails instead.
    void (*clear)(Record&);
};

// Splits a pointer-to-member type into its record and field types, so member<&R::f> needs no
// explicit template arguments.
template <typename Pointer> struct MemberPointer;
template <typename R, typename F> struct MemberPointer<F R::*> {
    using Record = R;
    using Field = F;
};

// member describes the field a key fills.
template <auto field> constexpr auto member(std::string_view key) {
    using Record = typename MemberPointer<decltype(field)>::Record;
    using Field = typename MemberPointer<decltype(field)>::Field;
    // The lambdas capture nothing, because field is a template parameter, so they convert to plain
    // function pointers and the tables stay constexpr. A required field keeps clear as nullptr.
    Member<Record> described{key,
                             [](ondemand::value& value, Record& record, ReadError& error) {
                                 return readValue(value, record.*field, error);
                             },
                             nullptr};
    if constexpr (isOptional<Field>) {
        described.clear = [](Record& record) { (record.*field).reset(); };
    }
    return described;
}

// readRecord reads the members of one object into a record. Keys are looked up from where
// the previous one was found: restic writes a record's keys in the same order every time.
template <typename Record, std::size_t N>
bool readRecord(ondemand::object& object, Record& record,
                const std::array<Member<Record>, N>& members, ReadError& error,
                LineType* lineType = nullptr) {
    // seen keeps one bit per member in 32 bits, which limits a table to 32 members.
    static_assert(N <= 32);
    std::uint32_t seen = 0;
    std::size_t cursor = 0;
    for (auto result : object) {
        ondemand::field field;
        if ((error.code = std::move(result).get(field))) {
            return false;
        }
        const std::string_view key = memberKey(field);
        std::size_t index = N;
        // The search wraps around. With cursor 5 and N 13, it checks indexes 5 to 12 and then 0 to
        // 4, so keys in table order match on the first step.
        for (std::size_t step = 0; step < N; ++step) {
            const std::size_t at = cursor + step < N ? cursor + step : cursor + step - N;
            if (members[at].key == key) {
                index = at;
                break;
            }
        }
        // An unknown key's value is never read, and the object iteration skips it. note fails only
        // when the text is not JSON.
        if (index == N) {
            // Not read, and so skipped by the iteration, unless it names the line's type.
            if (lineType != nullptr && (error.code = lineType->note(key, field.value()))) {
                error.key = key;
                return false;
            }
            continue;
        }
        // The cursor moves past the match and wraps to 0 after the last member.
        cursor = index + 1 < N ? index + 1 : 0;
        // A key that appears twice is read twice, and the later value stays.
        seen |= std::uint32_t{1} << index;
        // error.key is taken from the table, so it stays valid after the line is gone.
        if ((error.code = members[index].read(field.value(), record, error))) {
            error.key = members[index].key;
            return false;
        }
    }
    // Every member not seen is either cleared, if it is optional, or makes the record fail with
    // NO_SUCH_FIELD at the first required one in table order.
    for (std::size_t index = 0; index < N; ++index) {
        if ((seen & (std::uint32_t{1} << index)) != 0) {
            continue;
        }
        if (members[index].clear == nullptr) {
            error.code = NO_SUCH_FIELD;
            error.key = members[index].key;
            return false;
        }
        members[index].clear(record);
    }
    return true;
}

// The members of each record, in the order restic writes them.

constexpr std::array statusMembers = {
    member<&ResticStatus::secondsElapsed>("seconds_elapsed"),
    member<&ResticStatus::secondsRemaining>("seconds_remaining"),
    member<&ResticStatus::percentDone>("percent_done"),
    member<&ResticStatus::totalFiles>("total_files"),
    member<&ResticStatus::filesDone>("files_done"),
    member<&ResticStatus::filesRestored>("files_restored"),
    member<&ResticStatus::filesSkipped>("files_skipped"),
    member<&ResticStatus::totalBytes>("total_bytes"),
    member<&ResticStatus::bytesDone>("bytes_done"),
    member<&ResticStatus::bytesRestored>("bytes_restored"),
    member<&ResticStatus::bytesSkipped>("bytes_skipped"),
    member<&ResticStatus::errorCount>("error_count"),
    member<&ResticStatus::currentFiles>("current_files"),
};

constexpr std::array summaryMembers = {
    member<&ResticSummary::filesNew>("files_new"),
    member<&ResticSummary::filesChanged>("files_changed"),
    member<&ResticSummary::filesUnmodified>("files_unmodified"),
    member<&ResticSummary::dirsNew>("dirs_new"),
    member<&ResticSummary::dirsChanged>("dirs_changed"),
    member<&ResticSummary::dirsUnmodified>("dirs_unmodified"),
    member<&ResticSummary::dataBlobs>("data_blobs"),
    member<&ResticSummary::treeBlobs>("tree_blobs"),
    member<&ResticSummary::dataAdded>("data_added"),
    member<&ResticSummary::dataAddedPacked>("data_added_packed"),
    member<&ResticSummary::totalFilesProcessed>("total_files_processed"),
    member<&ResticSummary::totalBytesProcessed>("total_bytes_processed"),
    member<&ResticSummary::totalDuration>("total_duration"),
    member<&ResticSummary::backupStart>("backup_start"),
    member<&ResticSummary::backupEnd>("backup_end"),
    member<&ResticSummary::snapshotID>("snapshot_id"),
    member<&ResticSummary::totalFiles>("total_files"),
    member<&ResticSummary::filesRestored>("files_restored"),
    member<&ResticSummary::filesSkipped>("files_skipped"),
    member<&ResticSummary::totalBytes>("total_bytes"),
    member<&ResticSummary::bytesRestored>("bytes_restored"),
    member<&ResticSummary::bytesSkipped>("bytes_skipped"),
    member<&ResticSummary::numErrors>("num_errors"),
    member<&ResticSummary::brokenPacks>("broken_packs"),
    member<&ResticSummary::suggestRepairIndex>("suggest_repair_index"),
    member<&ResticSummary::suggestPrune>("suggest_prune"),
};

// restic 0.14 writes the nested "error" as {} or {"Op","Path","Err"}; later versions as
// {"message"}, or a top-level "message" instead.
constexpr std::array itemErrorDetailMembers = {
    member<&ResticItemError::Detail::message>("message"),
};

constexpr std::array itemErrorMembers = {
    member<&ResticItemError::error>("error"),
    member<&ResticItemError::during>("during"),
    member<&ResticItemError::item>("item"),
    member<&ResticItemError::messageText>("message"),
};

constexpr std::array verboseStatusMembers = {
    member<&ResticVerboseStatus::action>("action"),
    member<&ResticVerboseStatus::item>("item"),
    member<&ResticVerboseStatus::duration>("duration"),
    member<&ResticVerboseStatus::dataSize>("data_size"),
    member<&ResticVerboseStatus::totalFiles>("total_files"),
};

// "summary" holds a nested object read through the same table walk with summaryMembers.
constexpr std::array snapshotMembers = {
    member<&ResticSnapshot::time>("time"),
    member<&ResticSnapshot::parent>("parent"),
    member<&ResticSnapshot::tree>("tree"),
    member<&ResticSnapshot::paths>("paths"),
    member<&ResticSnapshot::hostname>("hostname"),
    member<&ResticSnapshot::username>("username"),
    member<&ResticSnapshot::uid>("uid"),
    member<&ResticSnapshot::gid>("gid"),
    member<&ResticSnapshot::tags>("tags"),
    member<&ResticSnapshot::programVersion>("program_version"),
    member<&ResticSnapshot::summary>("summary"),
    member<&ResticSnapshot::id>("id"),
    member<&ResticSnapshot::shortID>("short_id"),
};

constexpr std::array nodeMembers = {
    member<&ResticNode::name>("name"),
    member<&ResticNode::type>("type"),
    member<&ResticNode::path>("path"),
    member<&ResticNode::uid>("uid"),
    member<&ResticNode::gid>("gid"),
    member<&ResticNode::size>("size"),
    member<&ResticNode::mode>("mode"),
    member<&ResticNode::permissions>("permissions"),
    member<&ResticNode::mtime>("mtime"),
    member<&ResticNode::atime>("atime"),
    member<&ResticNode::ctime>("ctime"),
    member<&ResticNode::inode>("inode"),
    member<&ResticNode::linkTarget>("linktarget"),
};

error_code readValue(ondemand::value& value, ResticSummary& out, ReadError& error) {
    ondemand::object object;
    if (const auto failure = value.get_object().get(object)) {
        return failure;
    }
    // On failure, error.key names the nested key that failed, not "summary".
    return readRecord(object, out, summaryMembers, error) ? SUCCESS : error.code;
}

error_code readValue(ondemand::value& value, ResticItemError::Detail& out, ReadError& error) {
    ondemand::object object;
    if (const auto failure = value.get_object().get(object)) {
        return failure;
    }
    return readRecord(object, out, itemErrorDetailMembers, error) ? SUCCESS : error.code;
}

// Lenient readers of the two messages whose values are taken only when they fit.

std::optional<std::string_view> textIfText(ondemand::value& value, error_code& failure) {
    // type() looks at the value without reading it, so a value of another JSON type gives nullopt
    // while failure stays SUCCESS. Only a syntax failure sets it.
    ondemand::json_type type;
    std::string_view text;
    if ((failure = value.type().get(type)) || type != ondemand::json_type::string ||
        (failure = value.get_string().get(text))) {
        return std::nullopt;
    }
    return text;
}

std::int32_t exitCode(ondemand::value& value, error_code& failure) {
    ondemand::json_type type;
    // A value that is not a number reads as exit code 1 without any failure.
    if ((failure = value.type().get(type)) || type != ondemand::json_type::number) {
        return 1;
    }
    std::int64_t whole = 0;
    // The failure from get_int64 is not recorded; the double read that follows decides. For
    // example, 3.0 gives 3, 2.5 gives 1, and 1e30 gives 1.
    if (value.get_int64().get(whole) != SUCCESS) {
        // A whole number written as 3.0 or 3e0 is still that number.
        double number = 0;
        // The 1e18 bound keeps the cast to int64 within range.
        if ((failure = value.get_double().get(number)) || std::trunc(number) != number ||
            std::abs(number) > 1e18) {
            return 1;
        }
        whole = static_cast<std::int64_t>(number);
    }
    // A code outside 32 bits cannot be restic's exit status; it reads as a plain failure.
    if (whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max()) {
        return 1;
    }
    return static_cast<std::int32_t>(whole);
}

template <typename Take> bool readLeniently(ondemand::object& object, ReadError& error, Take take) {
    for (auto result : object) {
        ondemand::field field;
        if ((error.code = std::move(result).get(field))) {
            return false;
        }
        // take reports any failure through error.code. Values it does not read are skipped by the
        // iteration, which still checks their syntax.
        take(memberKey(field), field.value(), error.code);
        if (error.code) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadError::isSyntax() const {
    // Apart from success, only these three shape codes are excluded; every other simdjson code
    // counts as syntax.
    return code != SUCCESS && code != INCORRECT_TYPE && code != NUMBER_OUT_OF_RANGE &&
           code != NO_SUCH_FIELD;
}

std::string ReadError::description() const {
    // A default string_view has a null data pointer, so this branch runs only when the date reader
    // stored a text.
    if (date.data() != nullptr) {
        return fmt::format("\"{}\": not an RFC 3339 timestamp: {}", key, date);
    }
    if (code == NO_SUCH_FIELD) {
        return fmt::format("\"{}\": the key is missing or null", key);
    }
    if (!key.empty()) {
        return fmt::format("\"{}\": {}", key, simdjson::error_message(code));
    }
    return simdjson::error_message(code);
}

std::string_view memberKey(ondemand::field& field) {
    // The key ends at its closing quote; a key with escapes keeps its backslashes here and
    // so matches none of restic's keys.
    const char* start = field.key().raw();
    const char* end = start;
    while (*end != '"') {
        ++end;
    }
    return {start, static_cast<std::size_t>(end - start)};
}

simdjson::error_code LineType::note(std::string_view key, ondemand::value& value) {
    std::optional<std::string_view>* type = nullptr;
    // Only the first occurrence of each key is taken; a repeated one returns SUCCESS without being
    // read.
    if (key == "message_type" && !sawMessageType_) {
        sawMessageType_ = true;
        type = &messageType_;
    } else if (key == "struct_type" && !sawStructType_) {
        sawStructType_ = true;
        type = &structType_;
    } else {
        return SUCCESS;
    }
    std::string_view text;
    const auto failure = value.get_string().get(text);
    // A value that is not a text, such as "message_type": 5, leaves that type absent but still
    // marks the key as seen, so the type counts as decided.
    if (failure && failure != INCORRECT_TYPE) {
        return failure;
    }
    *type = failure ? std::nullopt : std::optional(text);
    return SUCCESS;
}

bool readLineType(ondemand::object& object, LineType& lineType, ReadError& error) {
    for (auto result : object) {
        ondemand::field field;
        if ((error.code = std::move(result).get(field)) ||
            (error.code = lineType.note(memberKey(field), field.value()))) {
            return false;
        }
        // Once "message_type" is seen, the rest of the object is left unread. "struct_type" alone
        // never decides, so without "message_type" the walk reaches the end of the object.
        if (lineType.decided()) {
            break;
        }
    }
    return true;
}

// Each reader binds readRecord to the member table of its record.
bool readStatus(ondemand::object& object, ResticStatus& status, ReadError& error,
                LineType* lineType) {
    return readRecord(object, status, statusMembers, error, lineType);
}

bool readSummary(ondemand::object& object, ResticSummary& summary, ReadError& error,
                 LineType* lineType) {
    return readRecord(object, summary, summaryMembers, error, lineType);
}

bool readItemError(ondemand::object& object, ResticItemError& itemError, ReadError& error,
                   LineType* lineType) {
    return readRecord(object, itemError, itemErrorMembers, error, lineType);
}

bool readVerboseStatus(ondemand::object& object, ResticVerboseStatus& status, ReadError& error,
                       LineType* lineType) {
    return readRecord(object, status, verboseStatusMembers, error, lineType);
}

bool readSnapshot(ondemand::object& object, ResticSnapshot& snapshot, ReadError& error,
                  LineType* lineType) {
    return readRecord(object, snapshot, snapshotMembers, error, lineType);
}

bool readNode(ondemand::object& object, ResticNode& node, ReadError& error, LineType* lineType) {
    return readRecord(object, node, nodeMembers, error, lineType);
}

bool readInitialized(ondemand::object& object, ResticMessage::Initialized& initialized,
                     ReadError& error) {
    // Reset first, because readLeniently never clears anything: a key the line lacks must not keep
    // an earlier line's value.
    initialized = {};
    return readLeniently(object, error,
                         [&](std::string_view key, ondemand::value& value, error_code& failure) {
                             if (key == "id") {
                                 initialized.repositoryID = textIfText(value, failure);
                             } else if (key == "repository") {
                                 initialized.repository = textIfText(value, failure);
                             }
                         });
}

bool readExitError(ondemand::object& object, ResticMessage::ExitError& exitError,
                   ReadError& error) {
    // These are the values when the keys are missing: code 1 and an empty message.
    exitError.code = 1;
    exitError.message.clear();
    return readLeniently(object, error,
                         [&](std::string_view key, ondemand::value& value, error_code& failure) {
                             if (key == "code") {
                                 exitError.code = exitCode(value, failure);
                             } else if (key == "message") {
                                 // A message that is not a text becomes "".
                                 exitError.message = textIfText(value, failure).value_or("");
                             }
                         });
}

bool skipMembers(ondemand::object& object, ReadError& error) {
    // The empty lambda takes nothing; the iteration alone checks the syntax of every remaining
    // member.
    return readLeniently(object, error, [](std::string_view, ondemand::value&, error_code&) {});
}

} // namespace stowlark::resticjson
