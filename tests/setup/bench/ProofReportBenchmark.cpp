// Composes a proof report of more than 50 pages from a long history: the entries and their
// sentences made from the records, then the PDF. Each round alternates with a reference, the
// composer setting the same blocks already made, so that the ratio holds on a busy machine;
// the whole report must come out in well under a second.
#include "setup/documents/ProofReport.hpp"

#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace stowlark {
namespace {

using test::HistoryBuilder;

struct History {
    std::vector<RunRecord> runs;
    std::vector<VerificationRecord> checks;
    std::vector<DrillRecord> drills;
};

// Fifteen months of daily backups, with a check and a drill every day, some of them failing.
History longHistory() {
    const auto repository = RepositoryID::random();
    const Date now = dateFromUnixSeconds(1781100000);
    History history;
    for (int day = 0; day < 450; ++day) {
        const Date at = now - std::chrono::hours(24) * day;
        const auto outcome = day % 29 == 0   ? RunOutcome::failed
                             : day % 11 == 0 ? RunOutcome::succeededWithOmissions
                                             : RunOutcome::succeeded;
        auto run = HistoryBuilder::run(repository, RunKind::backup, outcome,
                                       at - std::chrono::minutes(10), at);
        run.omittedItemCount = outcome == RunOutcome::succeededWithOmissions ? 3 : 0;
        history.runs.push_back(run);
        const auto kind = day % 30 == 0 ? RunKind::dataCheck : RunKind::structureCheck;
        history.checks.push_back(
            HistoryBuilder::check(repository, kind, at - std::chrono::hours(2), day % 37 != 0));
        history.drills.push_back(
            HistoryBuilder::drill(repository, at - std::chrono::hours(4), day % 41 != 0));
    }
    return history;
}

ProofReport::Context contextFor(const History& history) {
    ProofReport::Context context;
    context.repositoryName = "Photos";
    context.backendKind = "External disk";
    context.resticLocation = "/media/ann/Backup/Stowlark";
    context.hostname = "studio";
    context.assessment = {HealthState::attention, "One check failed.", {}, {}, {}, {}};
    context.entries = ProofReport::entries(history.runs, history.checks, history.drills);
    context.generatedAt = dateFromUnixSeconds(1781100000);
    return context;
}

double secondsOf(const auto& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

int pageCount(const std::vector<std::uint8_t>& pdf) {
    const std::string text(pdf.begin(), pdf.end());
    int pages = 0;
    for (auto at = text.find("/Type /Page"); at != std::string::npos;
         at = text.find("/Type /Page", at + 1)) {
        if (text.compare(at, 12, "/Type /Pages") != 0) {
            ++pages;
        }
    }
    return pages;
}

void BM_ComposeLongProofReport(benchmark::State& state) {
    const test::PinnedLocale pinned;
    const auto history = longHistory();
    const auto blocks = ProofReport::blocks(contextFor(history));
    const PDFComposer::Metadata metadata{"Backup verification report — Photos", "Stowlark",
                                         "Verification and restore-test history"};
    std::vector<std::uint8_t> pdf;
    double reportSeconds = 0;
    double referenceSeconds = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { pdf = ProofReport::pdf(contextFor(history)); });
        referenceSeconds += secondsOf([&] {
            benchmark::DoNotOptimize(PDFComposer::render(blocks, metadata, "Footer").data());
        });
        reportSeconds += seconds;
        ++rounds;
        state.SetIterationTime(seconds);
    }
    state.counters["pages"] = pageCount(pdf);
    state.counters["entries"] =
        static_cast<double>(history.runs.size() + history.checks.size() + history.drills.size());
    state.counters["ms"] = reportSeconds / static_cast<double>(rounds) * 1000;
    state.counters["reference_ms"] = referenceSeconds / static_cast<double>(rounds) * 1000;
    state.counters["ratio"] = reportSeconds / referenceSeconds;
}
BENCHMARK(BM_ComposeLongProofReport)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
