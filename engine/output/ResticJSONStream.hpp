#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/output/ResticMessage.hpp"
#include "engine/process/LineAccumulator.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticJSONStream turns the bytes of one pipe of one restic run into typed messages, line
/// by line, and counts what it cannot understand instead of failing. It decodes each line
/// in place, into one message it reuses, so that a stream of any length allocates nothing
/// per line once its first lines have been read. Fed by one thread at a time.
class ResticJSONStream {
public:
    /// MessageHandler receives each message as its line is decoded. The message is the
    /// stream's own and is valid only during the call: a handler that keeps it copies it.
    using MessageHandler = std::function<void(const ResticMessage&)>;

    /// ResticJSONStream keeps lines of at most maximumLineLength bytes.
    explicit ResticJSONStream(std::int64_t maximumLineLength);
    ~ResticJSONStream();
    ResticJSONStream(const ResticJSONStream&) = delete;
    ResticJSONStream& operator=(const ResticJSONStream&) = delete;

    /// consume takes the next chunk and hands the messages of the lines it completed to
    /// onMessage, in line order.
    void consume(std::string_view chunk, const MessageHandler& onMessage);
    /// finish decodes the unterminated last line, once the pipe has ended.
    void finish(const MessageHandler& onMessage);

    /// decodeObject reads a small whole output document (one JSON value) as a T; any
    /// failure is thrown as malformedResticOutput with the decoder's words.
    template <typename T> T decodeObject(std::string_view document) const {
        try {
            return Json::parse(document).get<T>();
        } catch (const DecodingError& error) {
            throw StowlarkError::malformedResticOutput(error.description());
        } catch (const Json::exception& error) {
            throw StowlarkError::malformedResticOutput(error.what());
        }
    }
    /// decodeArray reads a whole output document that is one JSON array of T. restic's
    /// snapshot listing is the one such document: its snapshots are read as the lines'
    /// are. Any failure is thrown as malformedResticOutput saying which element failed
    /// and why.
    template <typename T> std::vector<T> decodeArray(std::string_view document) const;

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
    struct Reader;

    /// parseLine decodes one line, in place when `readable` (the chunk it came from, or
    /// nothing) holds enough bytes after it for the parser to read ahead.
    void parseLine(std::string_view line, std::string_view readable,
                   const MessageHandler& onMessage);

    std::int64_t malformedLineCount_ = 0;
    std::map<std::string, std::int64_t> unrecognizedTypes_;
    LineAccumulator accumulator_;
    // The JSON parser and the reused message, apart so that this header stays light.
    std::unique_ptr<Reader> reader_;
};

template <>
std::vector<ResticSnapshot> ResticJSONStream::decodeArray(std::string_view document) const;

} // namespace stowlark
