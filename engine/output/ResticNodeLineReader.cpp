/*
 * Reads one "node" line into a ResticNode without the general decoder: a flat reader walks the
 * members, each known key's value is kept by index in a fixed array, and the fields are then
 * converted in one chain. Any line it cannot take exactly, whether untyped, of another type, not
 * read to its end or with a field of the wrong kind, yields absent so that the general decoder
 * reads it instead.
 */
#include "engine/output/ResticNodeLineReader.hpp"

#include "engine/output/FlatJsonReader.hpp"

#include <array>
#include <charconv>
#include <string>
#include <system_error>

namespace stowlark {

namespace {

using Value = FlatJsonReader::Value;

// The members a node's decoding reads.
enum Member : std::size_t {
    name,
    type,
    path,
    uid,
    gid,
    size,
    mode,
    permissions,
    mtime,
    atime,
    ctime,
    inode,
    linkTarget,
    messageType,
    structType,
    memberCount
};

// Keys follow the order of Member, so the index memberNamed finds is the enum value; "linktarget"
// and the two type keys keep restic's spelling.
constexpr std::array<std::string_view, memberCount> memberKeys = {
    "name",  "type",  "path",  "uid",   "gid",        "size",         "mode",       "permissions",
    "mtime", "atime", "ctime", "inode", "linktarget", "message_type", "struct_type"};

using Members = std::array<std::optional<Value>, memberCount>;

// An unknown key maps to memberCount, which readNodeLine skips.
Member memberNamed(std::string_view key) {
    for (std::size_t i = 0; i < memberCount; ++i) {
        if (memberKeys[i] == key) {
            return static_cast<Member>(i);
        }
    }
    return memberCount;
}

// A null counts as absent, so optional fields accept both a missing key and null.
bool isAbsent(const std::optional<Value>& value) {
    return !value || value->kind == Value::Kind::null;
}

// Required strings: a missing, null or non-string value fails; escapes are resolved through a
// scratch buffer.
bool readString(const std::optional<Value>& value, std::string& out) {
    if (!value || value->kind != Value::Kind::string) {
        return false;
    }
    std::string scratch;
    out = FlatJsonReader::unescaped(*value, scratch);
    return true;
}

bool readString(const std::optional<Value>& value, std::optional<std::string>& out) {
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    return readString(value, out.emplace());
}

template <typename Integer>
bool readInteger(const std::optional<Value>& value, std::optional<Integer>& out) {
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (value->kind != Value::Kind::number) {
        return false;
    }
    // from_chars refuses a number beyond the field, and a minus for an unsigned field ("-0"
    // too, which the general decoder keeps as a signed zero and refuses there).
    Integer number = 0;
    const char* end = value->text.data() + value->text.size();
    // A fraction or exponent also fails: "12.5" stops at the dot, so stop differs from end.
    const auto [stop, error] = std::from_chars(value->text.data(), end, number);
    if (error != std::errc{} || stop != end) {
        return false;
    }
    out = number;
    return true;
}

bool readDate(const std::optional<Value>& value, std::optional<Date>& out) {
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (value->kind != Value::Kind::string) {
        return false;
    }
    std::string scratch;
    // A string that does not parse as RFC 3339 fails the whole line.
    out = parseInternetDateTime(FlatJsonReader::unescaped(*value, scratch), true);
    return out.has_value();
}

} // namespace

std::optional<ResticNode> readNodeLine(std::string_view text) {
    FlatJsonReader reader(text);
    Members members;
    while (const auto member = reader.next()) {
        const Member index = memberNamed(member->key);
        if (index == memberCount) {
            continue;
        }
        // A line of another type goes to the general decoder at once.
        if ((index == messageType || index == structType) &&
            (member->value.kind != Value::Kind::string || member->value.text != "node")) {
            return std::nullopt;
        }
        // The general decoder, too, keeps the last of duplicate keys.
        members[index] = member->value;
    }
    // The reader must have reached the end of the line, and at least one of message_type or
    // struct_type must be present, each already checked to be "node".
    if (!reader.finished() || (!members[messageType] && !members[structType])) {
        return std::nullopt;
    }
    ResticNode node;
    // The chain stops at the first field that fails, so the line is handed back as absent rather
    // than partly read.
    if (readString(members[name], node.name) && readString(members[type], node.type) &&
        readString(members[path], node.path) && readInteger(members[uid], node.uid) &&
        readInteger(members[gid], node.gid) && readInteger(members[size], node.size) &&
        readInteger(members[mode], node.mode) &&
        readString(members[permissions], node.permissions) &&
        readDate(members[mtime], node.mtime) && readDate(members[atime], node.atime) &&
        readDate(members[ctime], node.ctime) && readInteger(members[inode], node.inode) &&
        readString(members[linkTarget], node.linkTarget)) {
        return node;
    }
    return std::nullopt;
}

} // namespace stowlark
