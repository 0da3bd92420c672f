#include "app/screens/proof/ProofContent.hpp"

#include "setup/documents/PDFComposer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <new>

namespace stowlark {
namespace {

TEST(ProofContentTest, SavingTheReportSaysWhetherItWasSavedWhateverFails) {
    test::TemporaryFolder folder;
    const auto composes = [](const ProofReport::Context&) {
        return std::vector<std::uint8_t>{'%', 'P', 'D', 'F'};
    };
    const auto cannotDraw = [](const ProofReport::Context&) -> std::vector<std::uint8_t> {
        throw PDFComposer::ComposerError::couldNotCreateContext();
    };
    const auto outOfMemory = [](const ProofReport::Context&) -> std::vector<std::uint8_t> {
        throw std::bad_alloc();
    };
    struct Case {
        const char* what;
        ProofReportComposer compose;
        std::filesystem::path file;
        const char* message;
    };
    for (const auto& c : {
             Case{"composed and written", composes, folder / "Report.pdf", "Saved to Report.pdf."},
             Case{"no drawing context", cannotDraw, folder / "Drawn.pdf",
                  "Could not save the report."},
             Case{"out of memory", outOfMemory, folder / "Memory.pdf",
                  "Could not save the report."},
             Case{"a folder that is not there", composes, folder / "missing/Report.pdf",
                  "Could not save the report."},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(writeProofReport({}, c.file, c.compose).toStdString(), c.message);
        EXPECT_EQ(std::filesystem::exists(c.file), std::string(c.message).starts_with("Saved"));
    }
}

// While damage stands the deep check reads everything, and says so before it starts; over a
// network it says that the whole backup comes down.
TEST(ProofContentTest, TheDeepCheckSaysHowMuchItReads) {
    const struct {
        bool networked;
        bool readsAll;
        const char* description;
    } cases[] = {
        {false, false, "Reads a percentage of the stored data back and verifies it"},
        {true, false, "Reads a percentage of the stored data back and verifies it"},
        {false, true, "Reads all stored data back and verifies it, since damage was found here"},
        {true, true,
         "Reads all stored data back over the network, since damage was found here: it "
         "downloads the whole backup and can take hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(deepCheckDescription(c.networked, c.readsAll), QString::fromUtf8(c.description));
    }
}

} // namespace
} // namespace stowlark
