#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

/// PDFComposer turns a list of simple content blocks into a paginated US-Letter PDF document
/// in the system's one house style; it is the only PDF writer of the system and keeps no state.
namespace stowlark::PDFComposer {

/// Block is one unit of content; each kind has one font, size, colour and spacing.
class Block {
public:
    struct Title {
        std::string text;
        bool operator==(const Title&) const = default;
    };
    struct Heading {
        std::string text;
        bool operator==(const Heading&) const = default;
    };
    struct Body {
        std::string text;
        bool operator==(const Body&) const = default;
    };
    struct Monospaced {
        std::string text;
        bool operator==(const Monospaced&) const = default;
    };
    struct Bullet {
        std::string text;
        bool operator==(const Bullet&) const = default;
    };
    struct Spacer {
        double height;
        bool operator==(const Spacer&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };
    using Value = std::variant<Title, Heading, Body, Monospaced, Bullet, Spacer, Rule>;

    static Block title(std::string text) { return Block(Title{std::move(text)}); }
    static Block heading(std::string text) { return Block(Heading{std::move(text)}); }
    static Block body(std::string text) { return Block(Body{std::move(text)}); }
    static Block monospaced(std::string text) { return Block(Monospaced{std::move(text)}); }
    static Block bullet(std::string text) { return Block(Bullet{std::move(text)}); }
    static Block spacer(double height) { return Block(Spacer{height}); }
    static Block rule() { return Block(Rule{}); }

    const Value& value() const { return value_; }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

    bool operator==(const Block&) const = default;

private:
    explicit Block(Value value) : value_(std::move(value)) {}
    Value value_;
};

/// Metadata is the document information written into the PDF.
struct Metadata {
    std::string title;
    std::string author;
    std::string subject;

    bool operator==(const Metadata&) const = default;
};

/// ComposerError is the composer's one failure: no PDF drawing context could be made.
class ComposerError : public std::exception {
public:
    enum class Code { couldNotCreateContext };

    static ComposerError couldNotCreateContext() {
        return ComposerError(Code::couldNotCreateContext);
    }

    Code code() const { return code_; }
    const char* what() const noexcept override { return "could not create a PDF context"; }
    bool operator==(const ComposerError& other) const { return code_ == other.code_; }

private:
    explicit ComposerError(Code code) : code_(code) {}
    Code code_;
};

/// Size is a width and a height in points (1/72 inch).
struct Size {
    double width;
    double height;
};

inline constexpr Size pageSize{612, 792};
inline constexpr double margin = 54;
inline constexpr double footerHeight = 36;

/// render lays the blocks out page by page and returns the bytes of the finished PDF; with a
/// footer text, every page carries it followed by its page number. Throws ComposerError.
std::vector<std::uint8_t> render(const std::vector<Block>& blocks, const Metadata& metadata,
                                 const std::optional<std::string>& footer = std::nullopt);

} // namespace stowlark::PDFComposer
