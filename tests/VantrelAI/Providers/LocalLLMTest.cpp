/*
 * Checks how a raw model answer becomes user text and what a runner offers when it implements only
 * the blocking call. stripThink is fed literal answers. ScriptedRunner overrides complete alone,
 * so calls to completeStreaming reach the inherited default, which must pass the answer or the
 * exception through the stream's next().
 */
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Providers/LocalLLMRunner.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vantrel;

TEST(LocalLLM, StripsTheThinkingBlock) {
    struct Case {
        const char* name;
        std::string answer;
        std::string expected;
    };
    // The cut needs only a closing marker and happens at the first one: "a</think>b</think>c"
    // loses "a</think>" and keeps "b</think>c". Without a closing marker the text is just trimmed,
    // even if it opens with <think>.
    const Case cases[] = {
        {"closed block", "<think>\nplan\n</think>\n\nAnswer.\n", "Answer."},
        {"no markers, only trimmed", "  plain answer \n", "plain answer"},
        {"never closed", "<think>\nstill thinking", "<think>\nstill thinking"},
        {"first closing marker counts", "a</think>b</think>c", "b</think>c"},
        {"marker alone", "</think>", ""},
        {"unicode spaces trimmed", "\u00a0\u2003Answer\u3000", "Answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalLLM::stripThink(c.answer), c.expected);
    }
}

namespace {

class ScriptedRunner : public LocalLLMRunner {
public:
    explicit ScriptedRunner(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::string complete(const std::string&, const std::string&, const std::string&,
                         const std::optional<std::string>& schema, bool thinking) override {
        sawSchema = schema.has_value();
        sawThinking = thinking;
        if (!answer_) {
            throw std::runtime_error("model failed");
        }
        return *answer_;
    }
    // Both flags start true, so the later false checks also prove that complete() ran and
    // overwrote them.
    bool sawSchema = true;
    bool sawThinking = true;

private:
    std::optional<std::string> answer_;
};

}  // namespace

TEST(LocalLLMRunner, DefaultStreamingYieldsTheWholeAnswerOnce) {
    ScriptedRunner runner("short answer");
    auto stream = runner.completeStreaming("m", "s", "u");
    EXPECT_EQ(stream->next(), "short answer");
    EXPECT_EQ(stream->next(), std::nullopt);
    EXPECT_FALSE(runner.sawSchema);
    EXPECT_FALSE(runner.sawThinking);

    // An empty answer is still one piece: next() gives "" rather than the nullopt that marks the
    // end.
    ScriptedRunner empty("");
    EXPECT_EQ(empty.completeStreaming("m", "s", "u")->next(), "");
}

TEST(LocalLLMRunner, DefaultStreamingEndsWithTheRunnersError) {
    ScriptedRunner failing(std::nullopt);
    auto stream = failing.completeStreaming("m", "s", "u");
    EXPECT_THROW(stream->next(), std::runtime_error);
}
