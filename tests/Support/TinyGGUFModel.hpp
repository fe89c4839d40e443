#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::testing {

// Writes a tiny language model in the real GGUF format, small enough for the real runtime to load
// and generate from in milliseconds: llama architecture, 2 layers of width 64, random weights, and
// a sentencepiece vocabulary of about 330 entries (control tokens, the 256 byte tokens and some
// words). Its chat template is a chatml one unless told otherwise. Larger sizes (`size`) make
// models whose generation costs what a real model's does, for the benchmarks.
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

    // Layer sizes and how the weights are stored. The defaults make the tiny model.
    enum class Storage {
        f32,
        // The layer matrices and the embeddings in 4-bit k-quants, the output layer in 6-bit ones,
        // as the helper's downloads store them; the width and the feed-forward size must then be
        // multiples of 256.
        q4k,
    };
    struct Size {
        std::uint32_t embedding = 64;
        std::uint32_t heads = 2;  // heads of 32, so quantised key-value caches fit their blocks
        std::uint32_t keyValueHeads = 2;
        std::uint32_t feedForward = 128;
        std::uint32_t layers = 2;
        // Vocabulary entries; past the built-in ones the rest are made-up words. 0: the built-in ones.
        std::uint32_t vocabulary = 0;
        Storage storage = Storage::f32;
    };
    Size size;

    // The layer sizes and vocabulary of a chat model of about 0.6 billion parameters, in 4 bits
    // (about 450 MB on disk): big enough that the runtime computes each token with several threads.
    static Size chatModelSize();

    // A chatml template as a model's config carries it; with the thinking switch it also opens an
    // empty thinking block when thinking is off, as thinking models' templates do.
    static std::string chatmlTemplate(bool withThinkingSwitch);
};

// Writes the model to `file` (parent folders must exist). Throws std::runtime_error on failure.
void writeTinyGGUFModel(const std::filesystem::path& file, const TinyGGUFModelOptions& options = {});

}  // namespace vantrel::testing
