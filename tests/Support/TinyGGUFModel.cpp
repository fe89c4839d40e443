#include "tests/Support/TinyGGUFModel.hpp"

#include <ggml.h>
#include <gguf.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace vantrel::testing {

namespace {

constexpr int kEmbed = 64;
constexpr int kHeads = 2;  // heads of 32, so quantised key-value caches fit their blocks
constexpr int kFeedForward = 128;
constexpr int kLayers = 2;
// How far the output layer pushes a token up or down; ordinary logits stay within a few units.
constexpr float kForce = 200.0f;

enum TokenType : std::int32_t { normal = 1, unknown = 2, control = 3, userDefined = 4, byte = 6 };

struct Vocabulary {
    std::vector<std::string> texts;
    std::vector<float> scores;
    std::vector<std::int32_t> types;

    int add(std::string text, TokenType type) {
        texts.push_back(std::move(text));
        scores.push_back(-static_cast<float>(texts.size()));
        types.push_back(type);
        return static_cast<int>(texts.size()) - 1;
    }
};

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};

}  // namespace

std::string TinyGGUFModelOptions::chatmlTemplate(bool withThinkingSwitch) {
    std::string text =
        "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + "
        "'<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}";
    if (withThinkingSwitch) {
        text += "{% if enable_thinking is defined and enable_thinking is false %}{{ '<think>\\n\\n</think>\\n\\n' }}"
                "{% endif %}";
    }
    text += "{% endif %}";
    return text;
}

void writeTinyGGUFModel(const std::filesystem::path& file, const TinyGGUFModelOptions& options) {
    Vocabulary vocab;
    const int unk = vocab.add("<unk>", unknown);
    const int bos = vocab.add("<s>", control);
    const int eos = vocab.add("</s>", control);
    vocab.add("<|im_start|>", control);
    const int imEnd = vocab.add("<|im_end|>", control);
    vocab.add("<think>", userDefined);
    vocab.add("</think>", userDefined);
    for (int value = 0; value < 256; ++value) {
        char name[8];
        std::snprintf(name, sizeof(name), "<0x%02X>", value);
        vocab.add(name, byte);
    }
    std::vector<int> words;
    // Sentencepiece marks a word's leading space with U+2581.
    const std::string space = "\xE2\x96\x81";
    std::vector<std::string> wordTexts = {space, "e", "s", "t", "a", "o", "n", "r", ",", ".", "\xE2\x80\x94"};
    for (const char* word : {"the", "a", "model", "hello", "world", "light", "shader", "frame", "colour", "blue", "red",
                             "slow", "fast", "and", "of", "to", "is", "clip", "caf\xC3\xA9"}) {
        wordTexts.push_back(space + word);
    }
    for (const auto& word : wordTexts) {
        words.push_back(vocab.add(word, normal));
    }
    int repeated = -1;
    if (options.reply == TinyGGUFModelOptions::Reply::repeats) {
        repeated = vocab.add(options.repeatedText, userDefined);
    }
    int spoken = -1;
    if (options.reply == TinyGGUFModelOptions::Reply::says) {
        spoken = vocab.add(options.spokenText, userDefined);
    }
    const int lineFeed = 7 + '\n';  // the byte token <0x0A>, after the seven special entries
    const bool passThrough = options.reply == TinyGGUFModelOptions::Reply::says;
    const int vocabSize = static_cast<int>(vocab.texts.size());

    std::unique_ptr<gguf_context, GgufDeleter> gguf(gguf_init_empty());
    gguf_context* g = gguf.get();
    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", "tiny test model");
    gguf_set_val_u32(g, "llama.context_length", options.contextLength);
    gguf_set_val_u32(g, "llama.embedding_length", kEmbed);
    gguf_set_val_u32(g, "llama.block_count", kLayers);
    gguf_set_val_u32(g, "llama.feed_forward_length", kFeedForward);
    gguf_set_val_u32(g, "llama.attention.head_count", kHeads);
    gguf_set_val_u32(g, "llama.attention.head_count_kv", kHeads);
    gguf_set_val_u32(g, "llama.rope.dimension_count", kEmbed / kHeads);
    gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    gguf_set_val_u32(g, "llama.vocab_size", static_cast<std::uint32_t>(vocabSize));
    gguf_set_val_u32(g, "general.file_type", 0);

    gguf_set_val_str(g, "tokenizer.ggml.model", "llama");
    std::vector<const char*> texts;
    for (const auto& text : vocab.texts) {
        texts.push_back(text.c_str());
    }
    gguf_set_arr_str(g, "tokenizer.ggml.tokens", texts.data(), texts.size());
    gguf_set_arr_data(g, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, vocab.scores.data(), vocab.scores.size());
    gguf_set_arr_data(g, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, vocab.types.data(), vocab.types.size());
    gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", static_cast<std::uint32_t>(bos));
    gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id", static_cast<std::uint32_t>(eos));
    gguf_set_val_u32(g, "tokenizer.ggml.eot_token_id", static_cast<std::uint32_t>(imEnd));
    gguf_set_val_u32(g, "tokenizer.ggml.unknown_token_id", static_cast<std::uint32_t>(unk));
    gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", false);
    gguf_set_val_bool(g, "tokenizer.ggml.add_eos_token", false);
    if (options.chatTemplate) {
        gguf_set_val_str(g, "tokenizer.chat_template", options.chatTemplate->c_str());
    }

    // Tensors: f32, in a context big enough for all of them.
    const std::size_t layerFloats = 4 * kEmbed * kEmbed + 3 * kEmbed * kFeedForward + 2 * kEmbed;
    const std::size_t totalFloats = 2 * static_cast<std::size_t>(vocabSize) * kEmbed + kEmbed + kLayers * layerFloats;
    ggml_init_params params{totalFloats * sizeof(float) + 64 * ggml_tensor_overhead() + (1 << 16), nullptr, false};
    std::unique_ptr<ggml_context, GgmlDeleter> ggml(ggml_init(params));
    if (!ggml) {
        throw std::runtime_error("tiny model: ggml_init failed");
    }
    std::mt19937 random(options.seed);
    std::normal_distribution<float> normalDistribution(0.0f, 1.0f);

    auto tensor = [&](const std::string& name, std::int64_t inner, std::int64_t outer, float scale) {
        ggml_tensor* t = outer > 0 ? ggml_new_tensor_2d(ggml.get(), GGML_TYPE_F32, inner, outer)
                                   : ggml_new_tensor_1d(ggml.get(), GGML_TYPE_F32, inner);
        ggml_set_name(t, name.c_str());
        auto* data = static_cast<float*>(t->data);
        const std::int64_t count = inner * std::max<std::int64_t>(outer, 1);
        for (std::int64_t i = 0; i < count; ++i) {
            data[i] = scale == 0.0f ? 1.0f : normalDistribution(random) * scale;
        }
        return t;
    };
    // Row `row` of a matrix whose rows are `inner` long.
    auto at = [](ggml_tensor* t, std::int64_t row, std::int64_t column) -> float& {
        return static_cast<float*>(t->data)[row * t->ne[0] + column];
    };

    std::vector<ggml_tensor*> tensors;
    ggml_tensor* embeddings = tensor("token_embd.weight", kEmbed, vocabSize, 0.5f);
    for (int token = 0; token < vocabSize; ++token) {
        // Channel 0 starts at 1 for every token and no layer writes to it, so it stays 1.
        at(embeddings, token, 0) = 1.0f;
        // Channels 1 and 2 mark the line feed and the spoken entry, so that the output layer can
        // tell what the last token was when the layers pass their input through.
        at(embeddings, token, 1) = token == lineFeed ? 1.0f : 0.0f;
        at(embeddings, token, 2) = token == spoken ? 1.0f : 0.0f;
    }
    tensors.push_back(embeddings);
    for (int layer = 0; layer < kLayers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        tensors.push_back(tensor(prefix + "attn_norm.weight", kEmbed, 0, 0.0f));
        tensors.push_back(tensor(prefix + "attn_q.weight", kEmbed, kEmbed, 0.2f));
        tensors.push_back(tensor(prefix + "attn_k.weight", kEmbed, kEmbed, 0.2f));
        tensors.push_back(tensor(prefix + "attn_v.weight", kEmbed, kEmbed, 0.2f));
        ggml_tensor* attentionOut = tensor(prefix + "attn_output.weight", kEmbed, kEmbed, 0.2f);
        tensors.push_back(tensor(prefix + "ffn_norm.weight", kEmbed, 0, 0.0f));
        tensors.push_back(tensor(prefix + "ffn_gate.weight", kEmbed, kFeedForward, 0.2f));
        tensors.push_back(tensor(prefix + "ffn_up.weight", kEmbed, kFeedForward, 0.2f));
        ggml_tensor* down = tensor(prefix + "ffn_down.weight", kFeedForward, kEmbed, 0.2f);
        const int untouchedRows = passThrough ? kEmbed : 3;
        for (int row = 0; row < untouchedRows; ++row) {
            for (int column = 0; column < kEmbed; ++column) {
                at(attentionOut, row, column) = 0.0f;
            }
            for (int column = 0; column < kFeedForward; ++column) {
                at(down, row, column) = 0.0f;
            }
        }
        tensors.push_back(attentionOut);
        tensors.push_back(down);
    }
    tensors.push_back(tensor("output_norm.weight", kEmbed, 0, 0.0f));
    ggml_tensor* output = tensor("output.weight", kEmbed, vocabSize, 0.3f);
    std::vector<bool> isWord(static_cast<std::size_t>(vocabSize), false);
    for (int word : words) {
        isWord[static_cast<std::size_t>(word)] = true;
    }
    for (int token = 0; token < vocabSize; ++token) {
        float push = 0.0f;
        const bool endsTurn = token == eos || token == imEnd;
        switch (options.reply) {
            case TinyGGUFModelOptions::Reply::babbles:
                push = isWord[static_cast<std::size_t>(token)] ? 0.0f : -kForce;
                break;
            case TinyGGUFModelOptions::Reply::endsAtOnce:
                push = token == imEnd ? kForce : (endsTurn ? 0.0f : -kForce);
                break;
            case TinyGGUFModelOptions::Reply::repeats:
                push = token == repeated ? kForce : -kForce;
                break;
            case TinyGGUFModelOptions::Reply::says:
                push = token == spoken || token == imEnd ? 0.0f : -kForce;
                break;
        }
        at(output, token, 0) = push;
        at(output, token, 1) = 0.0f;
        at(output, token, 2) = 0.0f;
        if (passThrough) {
            // After the prompt's closing line feed comes the spoken entry; after it, the end of the turn.
            if (token == spoken) {
                at(output, token, 1) = 2 * kForce;
            }
            if (token == imEnd) {
                at(output, token, 2) = 2 * kForce;
            }
        }
    }
    tensors.push_back(output);

    for (ggml_tensor* t : tensors) {
        gguf_add_tensor(g, t);
    }
    if (!gguf_write_to_file(g, file.c_str(), false)) {
        throw std::runtime_error("tiny model: cannot write " + file.string());
    }
}

}  // namespace vantrel::testing
