#pragma once

// The readers of restic's JSON records over simdjson's On-Demand API. Only the JSON message
// stream includes this header: the rest of the system sees the records alone.

#include "engine/output/ResticMessage.hpp"

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

/// The readers of restic's records: a key that is missing or null leaves an optional field
/// absent; a value of the wrong JSON type, a number that does not fit its field or a date
/// that is not RFC 3339 fails the whole record. Keys are matched as restic writes them,
/// without escapes. Each reader fills a record that may hold an earlier line's values,
/// reusing the storage of its texts and lists.
namespace stowlark::resticjson {

namespace ondemand = simdjson::ondemand;

/// ReadError is why a record did not decode: simdjson's error (INCORRECT_TYPE also for a date
/// that is not RFC 3339, NO_SUCH_FIELD for a required key that is missing or null), the key
/// being read and, for a date, its text. The views point into the parsed line.
struct ReadError {
    simdjson::error_code code = simdjson::SUCCESS;
    std::string_view key;
    std::string_view date;

    /// isSyntax is true when the text is not JSON at all, rather than a record of the wrong
    /// shape.
    bool isSyntax() const;
    /// description says what went wrong, in words.
    std::string description() const;
};

/// LineType is the type of a line as restic marks it: its "message_type", or for restic 0.14
/// to 0.16, which mark "ls --json" lines with "struct_type" only, that key when there is no
/// "message_type". The first of each key counts; a value that is not a text leaves the type
/// absent.
class LineType {
public:
    /// note takes the member when its key is one of the two; it fails only for text that
    /// is not JSON.
    simdjson::error_code note(std::string_view key, ondemand::value& value);
    /// decided is true once "message_type" was seen: no later member changes the type.
    bool decided() const { return sawMessageType_; }
    std::optional<std::string_view> text() const {
        return sawMessageType_ ? messageType_ : structType_;
    }

private:
    bool sawMessageType_ = false;
    bool sawStructType_ = false;
    std::optional<std::string_view> messageType_;
    std::optional<std::string_view> structType_;
};

/// readLineType walks the members of an object until its type is decided.
bool readLineType(ondemand::object& object, LineType& lineType, ReadError& error);

// The record readers. Given a LineType, they note in it the type members they pass over, so
// that a line can be read as the type it is expected to be and checked afterwards.
bool readStatus(ondemand::object& object, ResticStatus& status, ReadError& error,
                LineType* lineType = nullptr);
bool readSummary(ondemand::object& object, ResticSummary& summary, ReadError& error,
                 LineType* lineType = nullptr);
bool readItemError(ondemand::object& object, ResticItemError& itemError, ReadError& error,
                   LineType* lineType = nullptr);
bool readVerboseStatus(ondemand::object& object, ResticVerboseStatus& status, ReadError& error,
                       LineType* lineType = nullptr);
bool readSnapshot(ondemand::object& object, ResticSnapshot& snapshot, ReadError& error,
                  LineType* lineType = nullptr);
bool readNode(ondemand::object& object, ResticNode& node, ReadError& error,
              LineType* lineType = nullptr);

/// readInitialized takes "id" and "repository" when they are texts and leaves them absent
/// otherwise; only text that is not JSON fails.
bool readInitialized(ondemand::object& object, ResticMessage::Initialized& initialized,
                     ReadError& error);
/// readExitError takes "code" when it is a whole number of 32 bits (else 1) and "message"
/// when it is a text (else ""); only text that is not JSON fails.
bool readExitError(ondemand::object& object, ResticMessage::ExitError& exitError, ReadError& error);

/// skipMembers walks the rest of an object, checking its syntax only.
bool skipMembers(ondemand::object& object, ReadError& error);

/// memberKey is a member's key as it is written between its quotes.
std::string_view memberKey(ondemand::field& field);

} // namespace stowlark::resticjson
