/*
 * Reads back a composed PDF by writing it to a temporary file, running poppler's pdfinfo and
 * pdftotext on it, and parsing their text output. Command failures are reported as non-fatal test
 * failures, so each reader returns whatever output it got, possibly empty.
 */
#include "tests/support/PdfReading.hpp"

#include "setup/documents/PDFComposer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

namespace stowlark::test {
namespace {

/// run gives a command's standard output; the command's arguments are our own file names.
std::string run(const std::string& command) {
    std::string output;
    // A failure to start or a non-zero exit status adds a test failure without stopping the test.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "could not run " << command;
        return output;
    }
    char chunk[4096];
    while (const size_t n = fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    if (pclose(pipe) != 0)
        ADD_FAILURE() << command << " failed";
    return output;
}

std::string fieldOf(const std::string& info, const std::string& name) {
    std::smatch match;
    // The match must start a line, so a name cannot match inside another line; a missing field
    // gives an empty string, which makes pages 0.
    const std::regex line("(^|\n)" + name + ":[ ]*([^\n]*)");
    return std::regex_search(info, match, line) ? match[2].str() : std::string();
}

std::string unescapeXml(std::string text) {
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                            {"&quot;", "\""}, {"&apos;", "'"},
                                                            {"&#39;", "'"},   {"&amp;", "&"}};
    // &amp; goes last so that an escaped entity stays literal: &amp;lt; becomes &lt;, not <.
    for (const auto& [entity, character] : entities) {
        for (size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1)) {
            text.replace(at, std::string(entity).size(), character);
        }
    }
    return text;
}

struct PdfFile {
    // folder is declared before path, so it exists when path is built from it.
    TemporaryFolder folder;
    std::string path;
    explicit PdfFile(const std::vector<std::uint8_t>& pdf)
        : path((folder / "document.pdf").string()) {
        writeFile(path, std::string(pdf.begin(), pdf.end()));
    }
};

} // namespace

PdfInformation pdfInformation(const std::vector<std::uint8_t>& pdf) {
    PdfFile file(pdf);
    const std::string info = run("pdfinfo '" + file.path + "'");
    PdfInformation result;
    result.pages = std::atoi(fieldOf(info, "Pages").c_str());
    result.title = fieldOf(info, "Title");
    result.author = fieldOf(info, "Author");
    result.subject = fieldOf(info, "Subject");
    result.creator = fieldOf(info, "Creator");
    result.pageSize = fieldOf(info, "Page size");
    return result;
}

std::vector<std::string> pdfPageTexts(const std::vector<std::uint8_t>& pdf) {
    PdfFile file(pdf);
    const std::string text = run("pdftotext -layout -enc UTF-8 '" + file.path + "' -");
    // pdftotext ends every page with a form feed.
    std::vector<std::string> pages;
    std::stringstream stream(text);
    for (std::string page; std::getline(stream, page, '\f');)
        pages.push_back(page);
    // getline yields no piece after a final form feed, but a last piece of only spaces and
    // newlines is dropped too, so a blank last page is not counted.
    if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos)
        pages.pop_back();
    return pages;
}

std::vector<PdfWord> pdfWords(const std::vector<std::uint8_t>& pdf) {
    PdfFile file(pdf);
    const std::string html = run("pdftotext -bbox -enc UTF-8 '" + file.path + "' -");
    std::vector<PdfWord> words;
    const std::regex pageOrWord(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" )re"
        R"re(yMax="([-0-9.]+)">([^<]*)</word>)re");
    int page = 0;
    // A page tag matches with no groups, so it only counts pages: the first page is 1, and a word
    // before any page tag would be page 0.
    for (std::sregex_iterator it(html.begin(), html.end(), pageOrWord), end; it != end; ++it) {
        const auto& match = *it;
        if (match[1].length() == 0) {
            ++page;
            continue;
        }
        words.push_back({page, std::stod(match[1]), std::stod(match[2]), std::stod(match[3]),
                         std::stod(match[4]), unescapeXml(match[5])});
    }
    return words;
}

void expectInsidePageMargins(const std::vector<PdfWord>& words) {
    // The footer frame ends 48 points above the page's bottom edge.
    constexpr double footerBottom = 48;
    for (const auto& word : words) {
        SCOPED_TRACE(word.text);
        // Each edge allows half a point; y grows downward from the top, so yMax is held to the
        // page height less the footer's 48 points.
        EXPECT_GE(word.xMin, PDFComposer::margin - 0.5);
        EXPECT_LE(word.xMax, PDFComposer::pageSize.width - PDFComposer::margin + 0.5);
        EXPECT_GE(word.yMin, PDFComposer::margin - 0.5);
        EXPECT_LE(word.yMax, PDFComposer::pageSize.height - footerBottom + 0.5);
    }
}

} // namespace stowlark::test
