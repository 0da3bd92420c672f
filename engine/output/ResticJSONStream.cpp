#include "engine/output/ResticJSONStream.hpp"

#include "engine/output/OutputDecoding.hpp"
#include "engine/output/ResticRecordReading.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <new>

namespace stowlark {

namespace {

namespace ondemand = simdjson::ondemand;
using resticjson::ReadError;

constexpr std::string_view whiteSpace = " \t\n\r\v\f";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

// How one line decoded.
enum class Outcome {
    message,        // a message of a known type
    unknownType,    // a typed object of a type outside the known set
    undecodable,    // a known type whose payload did not decode
    notTypedObject, // not JSON, not an object, or no text type
};

// isRecordType tells the types whose payload is one of the six records.
bool isRecordType(std::string_view type) {
    return type == "node" || type == "status" || type == "error" || type == "summary" ||
           type == "verbose_status" || type == "snapshot";
}

// readPayload reads the object as the payload of `type` into the reused message; a record
// notes in lineType, when given, the type members it passes over.
Outcome readPayload(std::string_view type, ondemand::object& object, ResticMessage& message,
                    ReadError& error, resticjson::LineType* lineType = nullptr) {
    using namespace resticjson;
    bool read = false;
    if (type == "node") {
        read = readNode(object, message.emplace<ResticNode>(), error, lineType);
    } else if (type == "status") {
        read = readStatus(object, message.emplace<ResticStatus>(), error, lineType);
    } else if (type == "error") {
        read = readItemError(object, message.emplace<ResticItemError>(), error, lineType);
    } else if (type == "summary") {
        read = readSummary(object, message.emplace<ResticSummary>(), error, lineType);
    } else if (type == "verbose_status") {
        read = readVerboseStatus(object, message.emplace<ResticVerboseStatus>(), error, lineType);
    } else if (type == "snapshot") {
        read = readSnapshot(object, message.emplace<ResticSnapshot>(), error, lineType);
    } else if (type == "initialized") {
        read = readInitialized(object, message.emplace<ResticMessage::Initialized>(), error);
    } else if (type == "exit_error") {
        read = readExitError(object, message.emplace<ResticMessage::ExitError>(), error);
    } else {
        return skipMembers(object, error) ? Outcome::unknownType : Outcome::notTypedObject;
    }
    if (read) {
        return Outcome::message;
    }
    return error.isSyntax() ? Outcome::notTypedObject : Outcome::undecodable;
}

// hasMore is true when the document goes on after the value just read.
bool hasMore(ondemand::document& document) {
    const char* location = nullptr;
    return document.current_location().get(location) == simdjson::SUCCESS;
}

// forEachElement hands the text of each element of a document that is one JSON array to
// onElement, finding their ends by their brackets and quotes alone: each element is then
// parsed on its own, so that a long listing needs the parser's memory for one element only.
// False when the document is not an array of that shape.
template <typename OnElement> bool forEachElement(std::string_view document, OnElement onElement) {
    std::size_t at = document.find_first_not_of(whiteSpace);
    if (at == std::string_view::npos || document[at] != '[') {
        return false;
    }
    ++at;
    if (const auto next = document.find_first_not_of(whiteSpace, at);
        next != std::string_view::npos && document[next] == ']') {
        return document.find_first_not_of(whiteSpace, next + 1) == std::string_view::npos;
    }
    int depth = 0;
    bool inString = false;
    for (std::size_t start = at; at < document.size(); ++at) {
        const char c = document[at];
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if ((c == ',' || c == ']') && depth == 0) {
            if (!onElement(trimmed(document.substr(start, at - start)))) {
                return false;
            }
            if (c == ']') {
                return document.find_first_not_of(whiteSpace, at + 1) == std::string_view::npos;
            }
            start = at + 1;
        }
    }
    return false;
}

} // namespace

struct ResticJSONStream::Reader {
    ondemand::parser parser;
    // A line without SIMDJSON_PADDING readable bytes after it is parsed from a copy here.
    std::string padded;
    // A line that is not UTF-8, read as ISO Latin-1.
    std::string latin1;
    // The message every line is decoded into, so that its storage is reused.
    ResticMessage message;

    /// decode parses one trimmed line into `message`; the line may be parsed where it lies
    /// when `readable` holds it and SIMDJSON_PADDING bytes after it.
    Outcome decode(std::string_view text, std::string_view readable,
                   std::optional<std::string_view>& type, ReadError& error) {
        const std::less<const char*> before;
        const char* end = text.data() + text.size();
        const bool inPlace = !before(text.data(), readable.data()) &&
                             !before(readable.data() + readable.size(), end) &&
                             static_cast<std::size_t>(readable.data() + readable.size() - end) >=
                                 simdjson::SIMDJSON_PADDING;
        simdjson::padded_string_view view;
        if (inPlace) {
            view = simdjson::padded_string_view(text.data(), text.size(),
                                                text.size() + simdjson::SIMDJSON_PADDING);
        } else {
            padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
            padded.assign(text);
            view = simdjson::padded_string_view(padded);
        }
        // The parser grows in powers of two, so that lines of growing length do not each
        // make it allocate again.
        if (text.size() > parser.capacity()) {
            if (parser.allocate(std::max<std::size_t>(std::bit_ceil(text.size()), 65536))) {
                throw std::bad_alloc();
            }
        }
        ondemand::document document;
        ondemand::object object;
        // restic prints long runs of lines of one type: a line is first read, in one pass,
        // as the type of the line before it, and its type members checked on the way. Only
        // a line of another type, or one that did not read, is parsed again from the start,
        // its type first.
        if (!expectedType.empty()) {
            resticjson::LineType lineType;
            ReadError ignored;
            if (open(view, document, object, ignored) &&
                readPayload(expectedType, object, message, ignored, &lineType) ==
                    Outcome::message &&
                lineType.text() == std::string_view(expectedType) && !hasMore(document)) {
                return Outcome::message;
            }
        }
        resticjson::LineType lineType;
        if (!open(view, document, object, error) ||
            !resticjson::readLineType(object, lineType, error) || !lineType.text() ||
            (error.code = object.reset().error())) {
            return Outcome::notTypedObject;
        }
        type = lineType.text();
        Outcome outcome = readPayload(*type, object, message, error);
        if (outcome != Outcome::undecodable && hasMore(document)) {
            outcome = Outcome::notTypedObject;
        }
        expectedType.assign(outcome == Outcome::message && isRecordType(*type) ? *type : "");
        return outcome;
    }

private:
    // open parses a line anew and takes its top-level object.
    bool open(simdjson::padded_string_view view, ondemand::document& document,
              ondemand::object& object, ReadError& error) {
        return !(error.code = parser.iterate(view).get(document)) &&
               !(error.code = document.get_object().get(object));
    }

    // The type of the last line that decoded into a record.
    std::string expectedType;
};

ResticJSONStream::ResticJSONStream(std::int64_t maximumLineLength)
    : accumulator_(maximumLineLength), reader_(std::make_unique<Reader>()) {}

ResticJSONStream::~ResticJSONStream() = default;

void ResticJSONStream::consume(std::string_view chunk, const MessageHandler& onMessage) {
    accumulator_.append(chunk, [&](std::string_view line) { parseLine(line, chunk, onMessage); });
}

void ResticJSONStream::finish(const MessageHandler& onMessage) {
    accumulator_.flush([&](std::string_view line) { parseLine(line, {}, onMessage); });
}

bool ResticJSONStream::sawUnparseableOutput() const {
    return malformedLineCount_ > 0 || !unrecognizedTypes_.empty() ||
           accumulator_.droppedOversizedLines() >= 1;
}

void ResticJSONStream::parseLine(std::string_view line, std::string_view readable,
                                 const MessageHandler& onMessage) {
    std::string_view text = trimmed(line);
    if (text.empty()) {
        return;
    }
    auto& reader = *reader_;
    std::optional<std::string_view> type;
    ReadError error;
    Outcome outcome = reader.decode(text, readable, type, error);
    if (outcome == Outcome::notTypedObject && error.code == simdjson::UTF8_ERROR) {
        // restic writes its JSON as UTF-8; a line in another encoding is read as ISO
        // Latin-1 before it is parsed, as a plain line's text is.
        decodeOutputText(text, reader.latin1);
        text = reader.latin1;
        outcome = reader.decode(text, {}, type, error);
    }
    switch (outcome) {
    case Outcome::message:
        break;
    case Outcome::undecodable:
        ++malformedLineCount_;
        return;
    case Outcome::unknownType: {
        ++unrecognizedTypes_[std::string(*type)];
        auto& unrecognized = reader.message.emplace<ResticMessage::Unrecognized>();
        unrecognized.messageType.assign(*type);
        unrecognized.raw.assign(text);
        break;
    }
    case Outcome::notTypedObject: {
        ++malformedLineCount_;
        auto& unrecognized = reader.message.emplace<ResticMessage::Unrecognized>();
        unrecognized.messageType.clear();
        decodeOutputText(text, unrecognized.raw);
        break;
    }
    }
    onMessage(reader.message);
}

template <>
std::vector<ResticSnapshot> ResticJSONStream::decodeArray(std::string_view document) const {
    std::vector<ResticSnapshot> snapshots;
    ondemand::parser parser;
    std::string padded;
    std::string failure;
    const bool read = forEachElement(document, [&](std::string_view element) {
        const std::size_t number = snapshots.size() + 1;
        padded.reserve(element.size() + simdjson::SIMDJSON_PADDING);
        padded.assign(element);
        ondemand::document parsed;
        ondemand::object object;
        ReadError error;
        if ((error.code = parser.iterate(simdjson::padded_string_view(padded)).get(parsed)) ||
            (error.code = parsed.get_object().get(object)) ||
            !resticjson::readSnapshot(object, snapshots.emplace_back(), error) ||
            (hasMore(parsed) && (error.code = simdjson::TRAILING_CONTENT))) {
            failure = fmt::format("snapshot {} of the listing: {}", number, error.description());
            return false;
        }
        return true;
    });
    if (!read) {
        throw StowlarkError::malformedResticOutput(
            failure.empty() ? "the snapshot listing is not one JSON array" : failure);
    }
    return snapshots;
}

} // namespace stowlark
