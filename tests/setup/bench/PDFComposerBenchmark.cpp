// Composing a 50-page document: the proof report of a long history must come out in well
// under a second.
#include "setup/documents/PDFComposer.hpp"

#include <benchmark/benchmark.h>

namespace {

using stowlark::PDFComposer::Block;

// Builds a title, a body line and a rule, then 160 weekly sections of one heading, seven bullets
// and one monospaced line each: 3 + 160 × 9 = 1443 blocks.
std::vector<Block> fiftyPages() {
    std::vector<Block> blocks{Block::title("Proof report"), Block::body("Destination “Photos”"),
                              Block::rule()};
    for (int week = 0; week < 160; ++week) {
        blocks.push_back(Block::heading("Week " + std::to_string(week + 1)));
        for (int day = 0; day < 7; ++day) {
            blocks.push_back(
                Block::bullet("Check passed · 12 snapshots · read 5 % of the data in 42 s"));
        }
        blocks.push_back(
            Block::monospaced("restic -r /media/ann/Backup/Stowlark snapshots --latest 1"));
    }
    return blocks;
}

void BM_ComposeFiftyPages(benchmark::State& state) {
    const auto blocks = fiftyPages();
    int pages = 0;
    for (auto _ : state) {
        const auto pdf =
            stowlark::PDFComposer::render(blocks, {"Proof report", "Stowlark", "Photos"}, "Footer");
        benchmark::DoNotOptimize(pdf.data());
        std::string text(pdf.begin(), pdf.end());
        // Reset every round, so the counter reports the pages of the last rendered PDF rather than
        // a sum over all rounds.
        pages = 0;
        // Page objects and the page tree both contain "/Type /Page"; the 12-byte compare skips the
        // "/Type /Pages" matches, so only single pages are counted.
        for (size_t at = text.find("/Type /Page"); at != std::string::npos;
             at = text.find("/Type /Page", at + 1)) {
            if (text.compare(at, 12, "/Type /Pages") != 0)
                ++pages;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ComposeFiftyPages)->Unit(benchmark::kMillisecond);

} // namespace
