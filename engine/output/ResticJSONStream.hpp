#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/output/ResticMessage.hpp"
#include "engine/process/LineAccumulator.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticJSONStream turns the bytes of one pipe of one restic run into typed messages, line
/// by line, and counts what it cannot understand instead of failing. Fed by one thread at
/// a time.
class ResticJSONStream {
public:
    /// NodeReading is how "node" lines are read: straight into a ResticNode wherever the line
    /// is plain enough (direct), or always through the general JSON decoder (general), with
    /// which direct reading agrees on every line.
    enum class NodeReading { direct, general };

    /// ResticJSONStream keeps lines of at most maximumLineLength bytes.
    explicit ResticJSONStream(std::int64_t maximumLineLength,
                              NodeReading nodeReading = NodeReading::direct);

    /// consume takes the next chunk and returns the messages of the lines it completed.
    std::vector<ResticMessage> consume(std::string_view chunk);
    /// finish decodes the unterminated last line, once the pipe has ended.
    std::vector<ResticMessage> finish();

    /// decodeObject reads a whole output document (one JSON value) as a T, with restic's
    /// date rule; any failure is thrown as malformedResticOutput with the decoder's words.
    template <typename T> T decodeObject(std::string_view document) const {
        const Json parsed = parseDocument(document);
        try {
            return parsed.get<T>();
        } catch (const DecodingError& error) {
            throw StowlarkError::malformedResticOutput(error.description());
        } catch (const Json::exception& error) {
            throw StowlarkError::malformedResticOutput(error.what());
        }
    }
    /// decodeArray reads a whole output document that is one JSON array of T.
    template <typename T> std::vector<T> decodeArray(std::string_view document) const {
        const Json parsed = parseDocument(document);
        try {
            if (!parsed.is_array()) {
                throw DecodingError(DecodingError::Kind::typeMismatch,
                                    "Expected to decode an array but found " +
                                        std::string(parsed.type_name()) + " instead.");
            }
            std::vector<T> elements;
            elements.reserve(parsed.size());
            for (const auto& element : parsed) {
                elements.push_back(element.get<T>());
            }
            return elements;
        } catch (const DecodingError& error) {
            throw StowlarkError::malformedResticOutput(error.description());
        } catch (const Json::exception& error) {
            throw StowlarkError::malformedResticOutput(error.what());
        }
    }

    /// malformedLineCount counts lines without a usable type and typed lines whose payload
    /// did not decode.
    std::int64_t malformedLineCount() const { return malformedLineCount_; }
    /// unrecognizedTypes counts the lines of each type outside the known set.
    const std::map<std::string, std::int64_t>& unrecognizedTypes() const {
        return unrecognizedTypes_;
    }
    /// sawUnparseableOutput is true once any line was malformed, of an unknown type or
    /// dropped for its length.
    bool sawUnparseableOutput() const;

private:
    std::optional<ResticMessage> parseLine(std::string_view line);
    /// parseDocument parses a whole document; bytes that are not JSON throw
    /// malformedResticOutput.
    static Json parseDocument(std::string_view document);

    NodeReading nodeReading_;
    std::int64_t malformedLineCount_ = 0;
    std::map<std::string, std::int64_t> unrecognizedTypes_;
    LineAccumulator accumulator_;
};

} // namespace stowlark
