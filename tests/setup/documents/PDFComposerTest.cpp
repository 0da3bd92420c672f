/*
 * Exercises PDFComposer::render, which lays a list of Blocks out on pages and returns the PDF's
 * bytes. Each test reads that output back through the test support readers, which give the
 * document information, the text of each page and word boxes. The cases cover the information
 * fields and page size, empty input, page breaks with numbered footers, when a footer appears,
 * overlong unbroken lines, tall and trailing spacers, the indent of each block kind, text that is
 * not UTF-8, and Block equality.
 */
#include "setup/documents/PDFComposer.hpp"

#include "tests/support/PdfReading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

namespace stowlark::test {
namespace {

using PDFComposer::Block;

// Title, author and subject in that order, as the assertions below read them back; the subject's
// curly quotes check that non-ASCII text reaches the document information intact.
const PDFComposer::Metadata metadata{"Recovery sheet", "Stowlark", "How to restore “Photos”"};

TEST(PDFComposerTest, WritesTheDocumentInformationOnUSLetterPages) {
    const auto pdf =
        PDFComposer::render({Block::title("Stowlark"), Block::body("Keep this sheet.")}, metadata);
    const auto info = pdfInformation(pdf);
    EXPECT_EQ(info.title, "Recovery sheet");
    EXPECT_EQ(info.author, "Stowlark");
    EXPECT_EQ(info.subject, "How to restore “Photos”");
    EXPECT_EQ(info.creator, "Stowlark 1.0.0");
    EXPECT_EQ(info.pages, 1);
    // 612 by 792 points is 8.5 by 11 inches at 72 points per inch, which is US Letter; the
    // reader's page-size string is searched rather than matched whole.
    EXPECT_NE(info.pageSize.find("612 x 792 pts"), std::string::npos) << info.pageSize;
}

TEST(PDFComposerTest, ADocumentWithNothingToShowIsStillAValidDocumentWithoutText) {
    const struct {
        const char* label;
        std::vector<Block> blocks;
    } cases[] = {
        {"no blocks", {}},
        {"only spacers", {Block::spacer(12), Block::spacer(900)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto pdf = PDFComposer::render(c.blocks, metadata, "Footer");
        // cairo always writes one page, and a document of no pages is one that readers
        // refuse; the page stays blank, without even a footer.
        EXPECT_EQ(pdfInformation(pdf).pages, 1);
        // No words at all also proves that the footer text passed to render was not drawn on this
        // blank page.
        EXPECT_TRUE(pdfWords(pdf).empty());
    }
}

TEST(PDFComposerTest, EveryRowSurvivesPageBreaksInOrderWithANumberedFooterOnEveryPage) {
    std::vector<Block> blocks{Block::title("Proof report"), Block::rule()};
    // Three hundred short body lines need at least six pages, so several page breaks are crossed.
    for (int row = 1; row <= 300; ++row)
        blocks.push_back(Block::body("row " + std::to_string(row) + " passed"));
    const auto pdf = PDFComposer::render(blocks, metadata, "Stowlark proof report");

    const auto pages = pdfPageTexts(pdf);
    ASSERT_GE(pages.size(), 6u);
    // The page texts split out by the reader must agree with the page count in the document
    // information.
    EXPECT_EQ(static_cast<int>(pages.size()), pdfInformation(pdf).pages);
    int expectedRow = 1;
    for (size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page + 1);
        // The footer is the given text, a middle dot and the page's own number, and it must close
        // that page's text.
        const std::regex footer("Stowlark proof report +· +page " + std::to_string(page + 1) +
                                "\\s*$");
        EXPECT_TRUE(std::regex_search(pages[page], footer)) << pages[page];
        const std::regex row(R"(row (\d+) passed)");
        for (std::sregex_iterator it(pages[page].begin(), pages[page].end(), row), end; it != end;
             ++it) {
            // expectedRow carries over from page to page, so rows must rise by one across the
            // whole document with none skipped or repeated.
            EXPECT_EQ(std::stoi((*it)[1]), expectedRow++);
        }
    }
    // After 300 rows the counter stands at 301, so a row lost at a break fails here even when the
    // order held.
    EXPECT_EQ(expectedRow, 301);
    expectInsidePageMargins(pdfWords(pdf));
}

TEST(PDFComposerTest, FooterIsLeftOutWithoutATextAndStandsAloneWithAnEmptyText) {
    const std::vector<Block> blocks{Block::body("one page")};
    // With the footer argument left out, no page number appears anywhere on the page.
    EXPECT_EQ(pdfPageTexts(PDFComposer::render(blocks, metadata)).at(0).find("page 1"),
              std::string::npos);
    const auto page = pdfPageTexts(PDFComposer::render(blocks, metadata, "")).at(0);
    // An empty footer text still gives a footer line, which then starts after the line break with
    // the dot and the page number.
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(\n\s*· +page 1\s*$)"))) << page;
}

TEST(PDFComposerTest, AnUnbrokenLineWiderThanThePageIsBrokenInsideItNotCut) {
    std::string password;
    for (int i = 0; i < 400; ++i)
        password += static_cast<char>('a' + i % 26);
    const auto pdf =
        PDFComposer::render({Block::monospaced(password), Block::body("after")}, metadata);
    const auto words = pdfWords(pdf);
    expectInsidePageMargins(words);
    std::string shown;
    for (const auto& word : words)
        shown += word.text;
    // Joining every word in reading order gives back the whole string followed by the next block,
    // so the breaks neither drop nor duplicate a letter.
    EXPECT_EQ(shown, password + "after");
}

TEST(PDFComposerTest, ASpacerTallerThanAPageDoesNotDropWhatFollows) {
    // A 2000-point spacer is more than twice the 792-point page height.
    const auto pdf = PDFComposer::render({Block::body("before"), Block::spacer(2000),
                                          Block::body("after the gap"), Block::body("last")},
                                         metadata, "Footer");
    std::string all;
    for (const auto& page : pdfPageTexts(pdf))
        all += page;
    EXPECT_NE(all.find("before"), std::string::npos);
    EXPECT_NE(all.find("after the gap"), std::string::npos);
    EXPECT_NE(all.find("last"), std::string::npos);
    expectInsidePageMargins(pdfWords(pdf));
}

TEST(PDFComposerTest, TrailingSpacersAreDroppedAndASpacerBetweenBlocksKeepsItsHeight) {
    // A trailing spacer of almost a page would otherwise start a second, empty page.
    EXPECT_EQ(
        pdfInformation(PDFComposer::render({Block::body("x"), Block::spacer(640)}, metadata)).pages,
        1);

    const auto words = pdfWords(PDFComposer::render(
        {Block::body("top"), Block::spacer(200), Block::body("below")}, metadata));
    // Only the two body words exist, so the spacer leaves no text behind.
    ASSERT_EQ(words.size(), 2u);
    // body: 15-point line, 8 after; then the 200-point spacer line.
    EXPECT_NEAR(words[1].yMin - words[0].yMin, 15 + 8 + 200, 1.0);
}

TEST(PDFComposerTest, IndentedKindsSetEveryLineAtTheirIndent) {
    const auto words = pdfWords(PDFComposer::render(
        {Block::body("plain"), Block::monospaced("restic -r repo \\\n  snapshots"),
         Block::bullet("item")},
        metadata));
    // Plain body text starts at 54 points. The monospaced and bullet blocks start 14 points
    // further in, at 68, and the second code line keeps its two leading spaces on top of that
    // indent.
    const std::map<std::string, double> expectedX{
        {"plain", 54}, {"restic", 68}, {"snapshots", 68 + 2 * 6.0}, {"•", 68}};
    for (const auto& [text, x] : expectedX) {
        SCOPED_TRACE(text);
        const auto word = std::find_if(words.begin(), words.end(),
                                       [&](const PdfWord& w) { return w.text == text; });
        ASSERT_NE(word, words.end());
        // Two leading spaces of a 10-point fixed-width face are 12 points.
        EXPECT_NEAR(word->xMin, x, 1.5);
    }
}

TEST(PDFComposerTest, TextThatIsNotUtf8IsRepairedRatherThanLost) {
    const auto pdf =
        PDFComposer::render({Block::body("caf\xe9 menu"), Block::body("next")}, metadata);
    const auto page = pdfPageTexts(pdf).at(0);
    EXPECT_NE(page.find("menu"), std::string::npos);
    EXPECT_NE(page.find("next"), std::string::npos);
}

TEST(PDFComposerTest, BlocksCompareByCaseAndPayload) {
    // Blocks compare by kind and payload: two spacers differ by height, and a body and a heading
    // with the same text differ by kind.
    EXPECT_EQ(Block::rule(), Block::rule());
    EXPECT_EQ(Block::spacer(4), Block::spacer(4));
    EXPECT_NE(Block::spacer(4), Block::spacer(5));
    EXPECT_NE(Block::body("a"), Block::heading("a"));
    // The factory's error carries a fixed message through what().
    EXPECT_STREQ(PDFComposer::ComposerError::couldNotCreateContext().what(),
                 "could not create a PDF context");
}

} // namespace
} // namespace stowlark::test
