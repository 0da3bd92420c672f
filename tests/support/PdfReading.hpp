#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stowlark::test {

/// PdfInformation is what poppler's pdfinfo reads from a PDF's document information.
struct PdfInformation {
    int pages = 0;
    std::string title;
    std::string author;
    std::string subject;
    std::string creator;
    std::string pageSize;
};

/// PdfWord is one word that poppler found on a page, with its box in points from the page's
/// top-left corner.
struct PdfWord {
    int page;
    double xMin, yMin, xMax, yMax;
    std::string text;
};

/// pdfInformation runs pdfinfo on the document; it fails the test when pdfinfo cannot read it.
PdfInformation pdfInformation(const std::vector<std::uint8_t>& pdf);

/// pdfPageTexts runs pdftotext -layout and gives each page's text, first page first.
std::vector<std::string> pdfPageTexts(const std::vector<std::uint8_t>& pdf);

/// pdfWords runs pdftotext -bbox and gives every word with its page and box.
std::vector<PdfWord> pdfWords(const std::vector<std::uint8_t>& pdf);

/// expectInsidePageMargins fails the test for every word outside the composer's margins: the
/// text frame above, the footer frame below.
void expectInsidePageMargins(const std::vector<PdfWord>& words);

} // namespace stowlark::test
