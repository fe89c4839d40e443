// The AI popover showing a failed run's error: a provider's HTTP 500 whose body is a gateway's
// error page of 100 KB and of 1 MB, beside the same popover showing a one-line error. The error
// text is made as the cloud calls make it. Each popover lives in a child process of its own, with
// its own offscreen application, so its peak resident memory is its own. Reported: the time from
// the error's arrival until the popover has laid itself out, both peaks and both popover heights.
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Panel/AIPromptRunner.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/Requests/AICloudRequest.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"
#include "VantrelAI/UI/AIButton.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

using namespace vantrel;

namespace {

bench::BenchScratch& scratch() {
    static bench::BenchScratch instance("vq-popover-bench");
    return instance;
}

// "HTTP 500: " and the body, as the structured call and the text transform word it.
std::string errorFor(std::size_t pageBytes) {
    if (pageBytes == 0) {
        return "HTTP 500: upstream failed";
    }
    std::string page = "<html><body>";
    while (page.size() < pageBytes) {
        page += "<p>upstream failed</p>\n";
    }
    page += "</body></html>";
    return "HTTP 500: " + AICloudRequest::bodyText(HttpResponse{.statusCode = 500, .body = page});
}

struct Shown {
    bench::Cost cost;  // seconds of wall and processor time
    int popoverHeight = 0;
};

// In the child: an open popover over a configured provider receives the error, and the events are
// handled until the popover has laid itself out (its height unchanged over a turn).
Shown showInPopover(const std::string& error) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "popover-bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    UserDefaults settings("com.vantrel", scratch() / "config");
    AIKeyState::Environment environment;
    environment.settings = &settings;
    environment.providersWithKeys = [] { return std::vector<AIProvider>{AIProvider::anthropic}; };
    auto keyState = AIKeyState::create(std::move(environment));
    keyState->activeProvider = AIProvider::anthropic;
    AIDraftState draft;
    AIRecentPrompts recents{settings};
    AIUpdateState update;
    auto localModels = LocalModelStore::create(settings, {[] { return std::shared_ptr<LocalLLMRunner>(); }, {}});
    auto runner = AIPromptRunner::create(draft, recents, {});
    AIPanelContext context;
    context.keyState = keyState.get();
    context.draft = &draft;
    context.recents = &recents;
    context.update = &update;
    context.localModels = localModels.get();
    context.runner = runner.get();
    context.offeredProviders = {AIProvider::anthropic, AIProvider::openai};

    AIButton button({0, "Caption Editor", {}, std::nullopt, false, {}}, context);
    button.show();
    button.click();
    application.processEvents();
    int height = -1;
    const bench::Cost cost = bench::costOf([&] {
        draft.routingError = error;
        while (button.popover() != nullptr && button.popover()->height() != height) {
            height = button.popover()->height();
            application.processEvents();
            application.processEvents();
        }
    });
    return {cost, height};
}

struct PopoverRun {
    Shown shown;
    double peakMB = 0;
};

// The popover in a child process of its own; what it showed comes back through a pipe.
std::optional<PopoverRun> inChild(const std::string& error) {
    int result[2];
    if (pipe(result) != 0) {
        return std::nullopt;
    }
    const auto child = bench::runInChild([&] {
        close(result[0]);
        const Shown shown = showInPopover(error);
        if (write(result[1], &shown, sizeof shown) != sizeof shown) {
            throw std::runtime_error("no answer");
        }
    });
    close(result[1]);
    PopoverRun run;
    const bool read = ::read(result[0], &run.shown, sizeof run.shown) == sizeof run.shown;
    close(result[0]);
    if (!child || !read) {
        return std::nullopt;
    }
    run.peakMB = child->peakMB;
    return run;
}

// range(0): the error page in KB.
void BM_PopoverError(benchmark::State& state) {
    const std::string large = errorFor(std::size_t(state.range(0)) * 1024);
    const std::string oneLine = errorFor(0);
    bench::SideBySide pair;
    PopoverRun product;
    PopoverRun baseline;
    for (auto _ : state) {
        const auto error = inChild(large);
        const auto one = inChild(oneLine);
        if (!error || !one) {
            state.SkipWithError("a popover process failed");
            return;
        }
        product = *error;
        baseline = *one;
        // The popover's own work, from the error's arrival, not the process around it.
        pair.record(state, product.shown.cost, baseline.shown.cost);
    }
    pair.report(state);
    state.counters["error_peak_MB"] = product.peakMB;
    state.counters["one_line_peak_MB"] = baseline.peakMB;
    state.counters["error_popover_px"] = product.shown.popoverHeight;
    state.counters["one_line_popover_px"] = baseline.shown.popoverHeight;
}

}  // namespace

BENCHMARK(BM_PopoverError)
    ->Arg(100)
    ->Arg(1024)
    ->ArgName("error_KB")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
