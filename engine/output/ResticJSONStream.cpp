#include "engine/output/ResticJSONStream.hpp"

#include "engine/output/ResticNodeLineReader.hpp"

#include <cmath>
#include <limits>

namespace stowlark {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view whiteSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

const std::string* stringMember(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

// The type of a line: "message_type", or for restic 0.14 to 0.16, which mark "ls --json"
// lines with "struct_type" only, that key when "message_type" is missing.
const Json* typeMember(const Json& object) {
    auto found = object.find("message_type");
    if (found == object.end()) {
        found = object.find("struct_type");
    }
    return found == object.end() ? nullptr : &*found;
}

std::int32_t exitCode(const Json& object) {
    const auto found = object.find("code");
    if (found == object.end() || !found->is_number()) {
        return 1;
    }
    const double code = found->get<double>();
    // A code outside 32 bits cannot be restic's exit status; read it as a plain failure.
    if (std::trunc(code) != code || code < std::numeric_limits<std::int32_t>::min() ||
        code > std::numeric_limits<std::int32_t>::max()) {
        return 1;
    }
    return static_cast<std::int32_t>(code);
}

template <typename Payload>
ResticMessage typed(const Json& object, ResticMessage (*make)(Payload)) {
    Payload payload;
    from_json(object, payload);
    return make(std::move(payload));
}

} // namespace

ResticJSONStream::ResticJSONStream(std::int64_t maximumLineLength, NodeReading nodeReading)
    : nodeReading_(nodeReading), accumulator_(maximumLineLength) {}

std::vector<ResticMessage> ResticJSONStream::consume(std::string_view chunk) {
    std::vector<ResticMessage> messages;
    for (const auto& line : accumulator_.append(chunk)) {
        if (auto message = parseLine(line)) {
            messages.push_back(std::move(*message));
        }
    }
    return messages;
}

std::vector<ResticMessage> ResticJSONStream::finish() {
    std::vector<ResticMessage> messages;
    const auto rest = accumulator_.flush();
    if (rest && !rest->empty()) {
        if (auto message = parseLine(*rest)) {
            messages.push_back(std::move(*message));
        }
    }
    return messages;
}

Json ResticJSONStream::parseDocument(std::string_view document) {
    try {
        return Json::parse(document);
    } catch (const Json::exception& error) {
        throw StowlarkError::malformedResticOutput(error.what());
    }
}

bool ResticJSONStream::sawUnparseableOutput() const {
    return malformedLineCount_ > 0 || !unrecognizedTypes_.empty() ||
           accumulator_.droppedOversizedLines() >= 1;
}

std::optional<ResticMessage> ResticJSONStream::parseLine(std::string_view line) {
    const std::string_view text = trimmed(line);
    if (text.empty()) {
        return std::nullopt;
    }
    // A listing runs to millions of "node" lines: building a JSON document for each costs
    // three quarters of the decoding time, so those lines are read directly where they can be.
    if (nodeReading_ == NodeReading::direct) {
        if (auto node = readNodeLine(text)) {
            return ResticMessage::node(std::move(*node));
        }
    }
    const Json object = Json::parse(text, nullptr, false);
    const Json* type = object.is_object() && !object.empty() ? typeMember(object) : nullptr;
    if (type == nullptr || !type->is_string()) {
        ++malformedLineCount_;
        return ResticMessage::unrecognized("", std::string(text));
    }
    const auto& name = type->get_ref<const std::string&>();
    try {
        // The payload is read from the object parsed above rather than parsed a second time.
        if (name == "initialized") {
            const auto* id = stringMember(object, "id");
            const auto* repository = stringMember(object, "repository");
            return ResticMessage::initialized(id ? std::optional(*id) : std::nullopt,
                                              repository ? std::optional(*repository)
                                                         : std::nullopt);
        }
        if (name == "status") {
            return typed(object, &ResticMessage::status);
        }
        if (name == "summary") {
            return typed(object, &ResticMessage::summary);
        }
        if (name == "error") {
            return typed(object, &ResticMessage::itemError);
        }
        if (name == "verbose_status") {
            return typed(object, &ResticMessage::verboseStatus);
        }
        if (name == "exit_error") {
            const auto* message = stringMember(object, "message");
            return ResticMessage::exitError(exitCode(object), message ? *message : "");
        }
        if (name == "snapshot") {
            return typed(object, &ResticMessage::snapshot);
        }
        if (name == "node") {
            return typed(object, &ResticMessage::node);
        }
    } catch (const DecodingError&) {
        ++malformedLineCount_;
        return std::nullopt;
    } catch (const Json::exception&) {
        ++malformedLineCount_;
        return std::nullopt;
    }
    ++unrecognizedTypes_[name];
    return ResticMessage::unrecognized(name, std::string(text));
}

} // namespace stowlark
