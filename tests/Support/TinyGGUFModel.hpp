#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::testing {

// Writes a tiny language model in the real GGUF format, small enough for the real runtime to load
// and generate from in milliseconds: llama architecture, 2 layers of width 64, random weights, and
// a sentencepiece vocabulary of about 330 entries (control tokens, the 256 byte tokens and some
// words). Its chat template is a chatml one unless told otherwise.
//
// The weights are random, but how a reply ends is not: one channel of the hidden state is held
// constant through every layer, so the output layer can push chosen tokens far up or down whatever
// the input. That gives replies of known shape:
//   babbles     words only (never control or byte tokens), never the end-of-turn token, so a reply
//               runs to the generation's token limit, one non-empty piece per token;
//   endsAtOnce  the first token is the end of the turn: every reply is empty;
//   repeats     the vocabulary entry `repeatedText` every time, never ending (with "{}" a reply
//               holds a JSON object);
//   says        exactly `spokenText` (one vocabulary entry of its own), then the end of the turn,
//               whatever the prompt; needs a token limit of at least 1 and a prompt ending in a
//               line feed, as chatml prompts do. Its layers pass their input straight through.
struct TinyGGUFModelOptions {
    enum class Reply { babbles, endsAtOnce, repeats, says };
    Reply reply = Reply::babbles;
    std::string repeatedText = "{}";
    std::string spokenText = "{\"a\": 1}";
    // The "tokenizer.chat_template" text; nothing writes a model without a template.
    std::optional<std::string> chatTemplate = chatmlTemplate(false);
    std::uint32_t contextLength = 8192;
    std::uint32_t seed = 1;

    // A chatml template as a model's config carries it; with the thinking switch it also opens an
    // empty thinking block when thinking is off, as thinking models' templates do.
    static std::string chatmlTemplate(bool withThinkingSwitch);
};

// Writes the model to `file` (parent folders must exist). Throws std::runtime_error on failure.
void writeTinyGGUFModel(const std::filesystem::path& file, const TinyGGUFModelOptions& options = {});

}  // namespace vantrel::testing
