/*
 * Writes a small llama-architecture GGUF file whose reply is steered by hand-set weights rather
 * than by training. The vocabulary comes first, because its size and token ids shape the tensors;
 * then come the metadata, the random weights and the file itself. Three embedding channels are
 * reserved: channel 0 holds a constant that the output layer turns into a push for or against each
 * token, and channels 1 and 2 tell which token came last. Tensors stay in their own ggml contexts
 * until the file has been written. Large ones are filled and quantised on several threads.
 */
#include "tests/Support/TinyGGUFModel.hpp"

#include <ggml.h>
#include <gguf.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantrel::testing {

namespace {

// How far the output layer pushes a token up or down; ordinary logits stay within a few units.
constexpr float kForce = 200.0f;

// These numbers go into the file as tokenizer.ggml.token_type, so they must keep the values the
// format defines.
enum TokenType : std::int32_t { normal = 1, unknown = 2, control = 3, userDefined = 4, byte = 6 };

// The three lists run in parallel and a token's id is its index in them, so an entry must be added
// to all three at once.
struct Vocabulary {
    std::vector<std::string> texts;
    std::vector<float> scores;
    std::vector<std::int32_t> types;

    int add(std::string text, TokenType type) {
        texts.push_back(std::move(text));
        // The score falls as the id grows: the first entry gets -1, the second -2. The text is
        // already in the list here, hence the subtraction of one for the id below.
        scores.push_back(-static_cast<float>(texts.size()));
        types.push_back(type);
        return static_cast<int>(texts.size()) - 1;
    }
};

// Larger tensors (only the benchmarks' models have them) are drawn and quantised on all
// processors, and drawn from a cheaper distribution.
constexpr std::size_t kLargeTensor = 1 << 20;

// Calls work(begin, end) over slices of [0, count) on all processors.
void inParallel(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
    // hardware_concurrency may return 0, which would divide by zero below. The slice is rounded
    // up, so the last one can be short: 10 items on 4 workers give slices of 3, 3, 3 and 1. A
    // count of 0 starts no thread.
    const std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t slice = (count + workers - 1) / workers;
    std::vector<std::thread> threads;
    for (std::size_t begin = 0; begin < count; begin += slice) {
        threads.emplace_back(work, begin, std::min(count, begin + slice));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Roughly normal values of mean 0 and deviation 1: the sum of four uniform ones, scaled.
class RoughNormal {
public:
    explicit RoughNormal(std::uint64_t seed) : state_(seed) {}
    float operator()() {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i) {
            // The upper 24 bits of the draw fit a float exactly; scaled by 2/2^24 and shifted,
            // they cover -1 up to just below 1.
            sum += static_cast<float>(next() >> 40) * (2.0f / 16777216.0f) - 1.0f;
        }
        return sum * 0.8660254f;  // uniform on [-1, 1] has variance 1/3
    }

private:
    // splitmix64
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::uint64_t state_;
};

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};

}  // namespace

TinyGGUFModelOptions::Size TinyGGUFModelOptions::chatModelSize() {
    // These sizes pass the checks in writeTinyGGUFModel: 1024 / 16 gives 64 per head, 16 is a
    // multiple of 8, and 1024 and 3072 are multiples of the 256-value Q4_K block.
    return {.embedding = 1024, .heads = 16, .keyValueHeads = 8, .feedForward = 3072, .layers = 28,
            .vocabulary = 151936, .storage = Storage::q4k};
}

std::string TinyGGUFModelOptions::chatmlTemplate(bool withThinkingSwitch) {
    std::string text =
        "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + "
        "'<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}";
    if (withThinkingSwitch) {
        // This sits inside the add_generation_prompt block, which the endif appended last closes.
        // With or without it the generation prompt ends in a line feed, the token Reply::says
        // waits for.
        text += "{% if enable_thinking is defined and enable_thinking is false %}{{ '<think>\\n\\n</think>\\n\\n' }}"
                "{% endif %}";
    }
    text += "{% endif %}";
    return text;
}

void writeTinyGGUFModel(const std::filesystem::path& file, const TinyGGUFModelOptions& options) {
    Vocabulary vocab;
    // The seven special entries take ids 0 to 6 and the bytes 7 to 262. lineFeed relies on this
    // order, so another special entry here would also change its offset.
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
    // Made-up words fill a larger vocabulary; their digits keep them apart from the words above.
    const bool addsEntry = options.reply == TinyGGUFModelOptions::Reply::repeats ||
                           options.reply == TinyGGUFModelOptions::Reply::says;
    // Room is kept for the one entry that the repeats and says replies add: with a vocabulary of
    // 300, filling then stops at 299. The entries above already number 293, so a requested size
    // below that adds no filler and the result is larger than asked.
    for (int index = 0; vocab.texts.size() + (addsEntry ? 1 : 0) < options.size.vocabulary; ++index) {
        words.push_back(vocab.add(space + "w" + std::to_string(index), normal));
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
    const TinyGGUFModelOptions::Size& size = options.size;
    const auto embed = static_cast<std::int64_t>(size.embedding);
    const auto feedForward = static_cast<std::int64_t>(size.feedForward);
    const bool quantised = size.storage == TinyGGUFModelOptions::Storage::q4k;
    // Zero head counts are ruled out before the remainders that divide by them. Three channels are
    // the least that holds the reserved ones, and a quantised row must consist of whole blocks.
    if (embed < 3 || size.heads == 0 || size.keyValueHeads == 0 || embed % size.heads != 0 ||
        size.heads % size.keyValueHeads != 0 ||
        (quantised && (embed % ggml_blck_size(GGML_TYPE_Q4_K) != 0 || feedForward % ggml_blck_size(GGML_TYPE_Q4_K) != 0))) {
        throw std::runtime_error("tiny model: layer sizes that do not fit together");
    }
    const ggml_type matrixType = quantised ? GGML_TYPE_Q4_K : GGML_TYPE_F32;
    const ggml_type outputType = quantised ? GGML_TYPE_Q6_K : GGML_TYPE_F32;
    const auto keyValueWidth = embed / size.heads * size.keyValueHeads;
    // Wider layers get smaller weights, so that the hidden state stays of the same size and the
    // constant channel below keeps its hold on the output.
    const float shrink = 64.0f / static_cast<float>(embed);

    std::unique_ptr<gguf_context, GgufDeleter> gguf(gguf_init_empty());
    gguf_context* g = gguf.get();
    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", "tiny test model");
    gguf_set_val_u32(g, "llama.context_length", options.contextLength);
    gguf_set_val_u32(g, "llama.embedding_length", size.embedding);
    gguf_set_val_u32(g, "llama.block_count", size.layers);
    gguf_set_val_u32(g, "llama.feed_forward_length", size.feedForward);
    gguf_set_val_u32(g, "llama.attention.head_count", size.heads);
    gguf_set_val_u32(g, "llama.attention.head_count_kv", size.keyValueHeads);
    gguf_set_val_u32(g, "llama.rope.dimension_count", size.embedding / size.heads);
    gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    gguf_set_val_u32(g, "llama.vocab_size", static_cast<std::uint32_t>(vocabSize));
    gguf_set_val_u32(g, "general.file_type", quantised ? GGML_FTYPE_MOSTLY_Q4_K : GGML_FTYPE_ALL_F32);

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
    // An end token appended to the prompt would replace the line feed as the last token, and
    // Reply::says would miss its cue.
    gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", false);
    gguf_set_val_bool(g, "tokenizer.ggml.add_eos_token", false);
    if (options.chatTemplate) {
        gguf_set_val_str(g, "tokenizer.chat_template", options.chatTemplate->c_str());
    }

    // One generator serves the tensors in turn, so adding, dropping or reordering a random draw
    // changes the weights that follow.
    std::mt19937 random(options.seed);
    std::normal_distribution<float> normalDistribution(0.0f, 1.0f);

    // Weights are drawn as floats (`inner` columns, `outer` rows; 0 rows: a vector), changed where
    // needed, then stored in a context of their own.
    struct Weights {
        std::string name;
        std::int64_t inner;
        std::int64_t outer;
        std::vector<float> values;

        float& at(std::int64_t row, std::int64_t column) { return values[static_cast<std::size_t>(row * inner + column)]; }
    };
    auto draw = [&](const std::string& name, std::int64_t inner, std::int64_t outer, float scale) {
        Weights w{name, inner, outer, std::vector<float>(static_cast<std::size_t>(inner * std::max<std::int64_t>(outer, 1)))};
        // A scale of 0 asks for ones, not zeros: the normalisation weights use it and thereby
        // leave the normalised values as they are.
        if (scale == 0.0f) {
            std::fill(w.values.begin(), w.values.end(), 1.0f);
        } else if (w.values.size() <= kLargeTensor) {
            for (float& value : w.values) {
                value = normalDistribution(random) * scale;
            }
        } else {
            // One number from the shared generator seeds the whole tensor, and each slice mixes in
            // its start index so that the slices do not repeat the same sequence.
            const std::uint64_t tensorSeed = random();
            inParallel(w.values.size(), [&](std::size_t begin, std::size_t end) {
                RoughNormal rough(tensorSeed ^ (begin * 0x9E3779B97F4A7C15ull));
                for (std::size_t i = begin; i < end; ++i) {
                    w.values[i] = rough() * scale;
                }
            });
        }
        return w;
    };
    // The tensors' data lies in these contexts and gguf_write_to_file reads it, so they must live
    // until then.
    std::vector<std::unique_ptr<ggml_context, GgmlDeleter>> contexts;
    std::vector<ggml_tensor*> tensors;
    auto store = [&](const Weights& w, ggml_type type) {
        const std::int64_t rows = std::max<std::int64_t>(w.outer, 1);
        const std::size_t bytes = ggml_row_size(type, w.inner) * static_cast<std::size_t>(rows);
        ggml_init_params params{bytes + ggml_tensor_overhead() + 256, nullptr, false};
        contexts.emplace_back(ggml_init(params));
        ggml_context* context = contexts.back().get();
        if (context == nullptr) {
            throw std::runtime_error("tiny model: ggml_init failed");
        }
        ggml_tensor* t = w.outer > 0 ? ggml_new_tensor_2d(context, type, w.inner, w.outer)
                                     : ggml_new_tensor_1d(context, type, w.inner);
        ggml_set_name(t, w.name.c_str());
        if (type == GGML_TYPE_F32) {
            std::memcpy(t->data, w.values.data(), bytes);
        } else {
            const std::size_t rowBytes = ggml_row_size(type, w.inner);
            // Rows are quantised independently, so threads can take separate ranges. Both pointers
            // are already moved to the slice's first row, which is why the start argument is 0.
            inParallel(static_cast<std::size_t>(rows), [&](std::size_t begin, std::size_t end) {
                ggml_quantize_chunk(type, w.values.data() + begin * static_cast<std::size_t>(w.inner),
                                    static_cast<char*>(t->data) + begin * rowBytes, 0,
                                    static_cast<std::int64_t>(end - begin), w.inner, nullptr);
            });
        }
        tensors.push_back(t);
    };

    Weights embeddings = draw("token_embd.weight", embed, vocabSize, 0.5f * shrink);
    for (int token = 0; token < vocabSize; ++token) {
        // Channel 0 starts at 1 for every token and no layer writes to it, so it stays 1.
        embeddings.at(token, 0) = 1.0f;
        // Channels 1 and 2 mark the line feed and the spoken entry, so that the output layer can
        // tell what the last token was when the layers pass their input through.
        embeddings.at(token, 1) = token == lineFeed ? 1.0f : 0.0f;
        // spoken stays -1 unless the reply is says, so otherwise channel 2 is 0 for all tokens.
        embeddings.at(token, 2) = token == spoken ? 1.0f : 0.0f;
    }
    store(embeddings, matrixType);
    for (std::uint32_t layer = 0; layer < size.layers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        store(draw(prefix + "attn_norm.weight", embed, 0, 0.0f), GGML_TYPE_F32);
        store(draw(prefix + "attn_q.weight", embed, embed, 0.2f * shrink), matrixType);
        store(draw(prefix + "attn_k.weight", embed, keyValueWidth, 0.2f * shrink), matrixType);
        store(draw(prefix + "attn_v.weight", embed, keyValueWidth, 0.2f * shrink), matrixType);
        Weights attentionOut = draw(prefix + "attn_output.weight", embed, embed, 0.2f * shrink);
        store(draw(prefix + "ffn_norm.weight", embed, 0, 0.0f), GGML_TYPE_F32);
        store(draw(prefix + "ffn_gate.weight", embed, feedForward, 0.2f * shrink), matrixType);
        store(draw(prefix + "ffn_up.weight", embed, feedForward, 0.2f * shrink), matrixType);
        Weights down = draw(prefix + "ffn_down.weight", feedForward, embed, 0.2f * shrink);
        // A row of these two matrices feeds one channel of the hidden state, so a zeroed row means
        // the layer adds nothing to it. Three rows protect the reserved channels; with Reply::says
        // all rows are zero, and the last token's embedding reaches the output normalisation
        // unchanged.
        const std::int64_t untouchedRows = passThrough ? embed : 3;
        for (std::int64_t row = 0; row < untouchedRows; ++row) {
            for (std::int64_t column = 0; column < embed; ++column) {
                attentionOut.at(row, column) = 0.0f;
            }
            for (std::int64_t column = 0; column < feedForward; ++column) {
                down.at(row, column) = 0.0f;
            }
        }
        store(attentionOut, matrixType);
        store(down, matrixType);
    }
    store(draw("output_norm.weight", embed, 0, 0.0f), GGML_TYPE_F32);
    Weights output = draw("output.weight", embed, vocabSize, 0.3f * shrink);
    std::vector<bool> isWord(static_cast<std::size_t>(vocabSize), false);
    for (int word : words) {
        isWord[static_cast<std::size_t>(word)] = true;
    }
    for (int token = 0; token < vocabSize; ++token) {
        float push = 0.0f;
        const bool endsTurn = token == eos || token == imEnd;
        // Channel 0 is positive for every token, so its weight raises or lowers a token's logit
        // whatever the context.
        switch (options.reply) {
            case TinyGGUFModelOptions::Reply::babbles:
                // The random weights choose among the words; the end tokens are pushed down as
                // well, so this reply does not stop by itself.
                push = isWord[static_cast<std::size_t>(token)] ? 0.0f : -kForce;
                break;
            case TinyGGUFModelOptions::Reply::endsAtOnce:
                push = token == imEnd ? kForce : (endsTurn ? 0.0f : -kForce);
                break;
            case TinyGGUFModelOptions::Reply::repeats:
                // The end tokens get -200 too, so the text keeps coming until generation is cut
                // off from outside.
                push = token == repeated ? kForce : -kForce;
                break;
            case TinyGGUFModelOptions::Reply::says:
                // Both candidates start level, and the markers in channels 1 and 2 decide between
                // them below.
                push = token == spoken || token == imEnd ? 0.0f : -kForce;
                break;
        }
        output.at(token, 0) = push;
        // Clears the random weights on the marker channels, so that the last token's markers sway
        // just the rows set below.
        output.at(token, 1) = 0.0f;
        output.at(token, 2) = 0.0f;
        if (passThrough) {
            // After the prompt's closing line feed comes the spoken entry; after it, the end of the turn.
            if (token == spoken) {
                // Right after a line feed the spoken entry gets 400 from channel 1, against 0 for
                // imEnd and -200 for the others, before normalisation scales them alike.
                output.at(token, 1) = 2 * kForce;
            }
            if (token == imEnd) {
                output.at(token, 2) = 2 * kForce;
            }
        }
    }
    store(output, outputType);

    for (ggml_tensor* t : tensors) {
        gguf_add_tensor(g, t);
    }
    // The false asks for the tensor data too, not just the metadata.
    if (!gguf_write_to_file(g, file.c_str(), false)) {
        throw std::runtime_error("tiny model: cannot write " + file.string());
    }
}

}  // namespace vantrel::testing
