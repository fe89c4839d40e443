/*
 * Writes complete speech model files filled with random weights, one function for the Whisper
 * layout and one for the Parakeet layout. Both push values in file order through a single
 * ModelFile: magic, header numbers, mel filters, vocabulary, then named tensors, with a window and
 * durations before the vocabulary for Parakeet. The sequence of the leading parts is the format
 * itself, since nothing in the file labels them. SpeechModelCheck reads the same layouts, so a
 * change to a name, shape or header value has to be matched there.
 */
#include "Platform/Speech/RandomWeightModels.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// Has to equal the constant that SpeechModelCheck compares with the first four bytes.
constexpr std::uint32_t kGGMLMagic = 0x67676d6c;
// The printable ASCII characters, a space, and " a" to " z".
constexpr std::int32_t kSingleCharacterTokens = 94 + 1 + 26;

// Small normal weights only: no infinities, subnormals flush to zero.
std::uint16_t toHalf(float value) {
    // Copies the bit pattern, as reading a float through an integer pointer would be undefined
    // behaviour.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000u);
    // Moves the exponent from the 32-bit bias of 127 to the 16-bit bias of 15. For 0.5 the stored
    // exponent 126 becomes 14, and the result is 14 << 10 = 0x3800.
    const std::int32_t exponent = std::int32_t((bits >> 23) & 0xff) - 127 + 15;
    // Magnitudes below 2^-14 become a zero that keeps its sign.
    if (exponent <= 0) {
        return sign;
    }
    // From 65536 up the result is held at 0x7bff, which is 65504, the largest finite half.
    if (exponent >= 31) {
        return std::uint16_t(sign | 0x7bffu);
    }
    // Keeps the top 10 of the 23 fraction bits; the rest are cut off, not rounded.
    return std::uint16_t(sign | (exponent << 10) | ((bits >> 13) & 0x3ffu));
}

// A sequential writer with one random stream behind it. The generator starts from a fixed seed, so
// the same calls in the same order give the same file with a given standard library; inserting a
// tensor changes the weights after it. Failed writes throw, and the file is closed by its owner
// during unwinding.
class ModelFile {
public:
    // Replaces an existing file at the path.
    explicit ModelFile(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "wb"), &std::fclose) {
        if (!file_) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }

    // Numbers go out in the machine's own byte order, which is also how SpeechModelCheck reads
    // them.
    void u32(std::uint32_t value) { bytes(&value, sizeof value); }
    void i32(std::int32_t value) { bytes(&value, sizeof value); }
    void text(const std::string& value) {
        // The length counts bytes, not characters, and no terminator follows.
        i32(std::int32_t(value.size()));
        bytes(value.data(), value.size());
    }
    void floats(std::size_t count, float scale = 1.0f, bool positive = false) {
        std::vector<float> values(count);
        for (auto& value : values) {
            value = float(normal_(random_)) * scale;
            if (positive) {
                // Takes the magnitude and adds 0.1, so the value cannot be zero or negative: a
                // draw of -0.5 at scale 1 becomes 0.6. Used for normalisation weights, filters and
                // variances.
                value = std::fabs(value) + 0.1f;
            }
        }
        bytes(values.data(), values.size() * sizeof(float));
    }
    void halves(std::size_t count, float scale) {
        std::vector<std::uint16_t> values(count);
        for (auto& value : values) {
            value = toHalf(float(normal_(random_)) * scale);
        }
        bytes(values.data(), values.size() * sizeof(std::uint16_t));
    }
    // A tensor of 32-bit floats (or 16-bit with `half`); `shape` is outermost first, as the training
    // framework names it.
    void tensor(const std::string& name, std::vector<std::int32_t> shape, float scale = 1.0f, bool positive = false,
                bool half = false) {
        // An entry is the dimension count, name length, type, sizes, name and data, in the order
        // readTensorTable takes them. 0 and 1 are ggml's ids for 32-bit and 16-bit floats.
        i32(std::int32_t(shape.size()));
        i32(std::int32_t(name.size()));
        i32(half ? 1 : 0);
        std::size_t count = 1;
        // ggml lists sizes innermost first, so the shape is written backwards: {8, 80, 3} goes out
        // as 3, 80, 8 and is followed by 1920 values.
        for (auto it = shape.rbegin(); it != shape.rend(); ++it) {
            i32(*it);
            count *= std::size_t(*it);
        }
        bytes(name.data(), name.size());
        if (half) {
            halves(count, scale);
        } else {
            floats(count, scale, positive);
        }
    }
    void close() {
        // Flushing brings out errors of data still in the buffer, such as a full disk. Left to the
        // owner's fclose they would be lost, as its return value is dropped.
        if (std::fflush(file_.get()) != 0 || std::ferror(file_.get())) {
            throw std::runtime_error("model file write failed");
        }
    }

private:
    void bytes(const void* data, std::size_t size) {
        // An empty vector may have a null data pointer, so nothing is written for size 0.
        if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size) {
            throw std::runtime_error("model file write failed");
        }
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::mt19937 random_{42};
    std::normal_distribution<double> normal_{0.0, 1.0};
};

// Writes the tensors of one transformer layer; `cross` adds the second attention set that decoder
// layers have.
void whisperBlock(ModelFile& file, const std::string& prefix, std::int32_t state, bool cross) {
    // With variance 1/state, a row of `state` weights has a total variance of about one, which
    // keeps activations from growing through the layer. For 8 the scale is about 0.354.
    const float scale = 1.0f / std::sqrt(float(state));
    const auto attention = [&](const std::string& name) {
        file.tensor(prefix + name + "_ln.weight", {state}, 1.0f, true);
        file.tensor(prefix + name + "_ln.bias", {state}, 0.1f);
        file.tensor(prefix + name + ".query.weight", {state, state}, scale, false, true);
        file.tensor(prefix + name + ".query.bias", {state}, 0.1f);
        // The key projection has no bias in this layout, and SpeechModelCheck refuses tensors it
        // does not expect.
        file.tensor(prefix + name + ".key.weight", {state, state}, scale, false, true);
        file.tensor(prefix + name + ".value.weight", {state, state}, scale, false, true);
        file.tensor(prefix + name + ".value.bias", {state}, 0.1f);
        file.tensor(prefix + name + ".out.weight", {state, state}, scale, false, true);
        file.tensor(prefix + name + ".out.bias", {state}, 0.1f);
    };
    attention("attn");
    if (cross) {
        attention("cross_attn");
    }
    file.tensor(prefix + "mlp_ln.weight", {state}, 1.0f, true);
    file.tensor(prefix + "mlp_ln.bias", {state}, 0.1f);
    file.tensor(prefix + "mlp.0.weight", {4 * state, state}, scale, false, true);
    file.tensor(prefix + "mlp.0.bias", {4 * state}, 0.1f);
    // This matrix sums over 4 * state inputs, four times as many, so half the scale keeps the same
    // total variance.
    file.tensor(prefix + "mlp.2.weight", {state, 4 * state}, scale / 2, false, true);
    file.tensor(prefix + "mlp.2.bias", {state}, 0.1f);
}

}  // namespace

void writeTinyWhisperModel(const std::filesystem::path& path, const TinyWhisperDimensions& d) {
    constexpr std::int32_t kAudioContext = 1500;  // 30 s of 10 ms frames after the stride-2 convolution
    constexpr std::int32_t kFFTBins = 201;
    const std::int32_t mels = d.mels;
    const std::int32_t textTokens = d.textTokens;
    // Tested before the file is opened, so a refused argument leaves an existing file untouched.
    if (textTokens < kSingleCharacterTokens) {
        throw std::invalid_argument("a tiny Whisper model spells out at least its single-character tokens");
    }

    ModelFile file(path);
    file.u32(kGGMLMagic);
    // The order is the one checkWhisper reads. The closing 1 is the file type for mostly 16-bit
    // weights, which is why the matrices below are written as halves.
    for (std::int32_t value : {d.vocabulary, kAudioContext, d.audioState, d.audioHeads, d.audioLayers, d.textContext,
                               d.textState, d.textHeads, d.textLayers, mels, std::int32_t(1)}) {
        file.i32(value);
    }
    file.i32(mels);
    file.i32(kFFTBins);
    file.floats(std::size_t(mels) * kFFTBins, 0.05f, true);

    // Printable single characters, a space and " a" to " z" first, so any ASCII text can be tokenized; then
    // letter pairs and triples, half of them starting a word.
    file.i32(textTokens);
    std::int32_t written = 0;
    // '!' to '~' are 94 characters; with the space and the 26 letters after it that makes the 121
    // tokens required above.
    for (char c = '!'; c <= '~'; ++c, ++written) {
        file.text(std::string(1, c));
    }
    file.text(" ");  // blank suppression looks this token up
    ++written;
    for (char c = 'a'; c <= 'z'; ++c, ++written) {
        file.text(std::string(" ") + c);
    }
    // Spells i in base 26, lowest digit first, with a space before even ones: 0 gives " aa", 27
    // gives "bb", 676 gives " aab". Texts repeat from 18252 on, but the entries still count
    // towards the total.
    for (std::int32_t i = 0; written < textTokens; ++i, ++written) {
        std::string word(1, char('a' + i % 26));
        word += char('a' + (i / 26) % 26);
        if (i >= 26 * 26) {
            word += char('a' + (i / 676) % 26);
        }
        file.text(i % 2 == 0 ? " " + word : word);
    }

    const std::int32_t a = d.audioState;
    file.tensor("encoder.positional_embedding", {kAudioContext, a}, 0.1f);
    file.tensor("encoder.conv1.weight", {a, mels, 3}, 0.1f, false, true);
    // The extra 1 makes the bias two-dimensional, stored as 1 by the state.
    file.tensor("encoder.conv1.bias", {a, 1}, 0.1f);
    // An output sums 3 positions of `a` channels; for a = 8 the scale is 1 / sqrt(24), about
    // 0.204.
    file.tensor("encoder.conv2.weight", {a, a, 3}, 1.0f / std::sqrt(float(3 * a)), false, true);
    file.tensor("encoder.conv2.bias", {a, 1}, 0.1f);
    file.tensor("encoder.ln_post.weight", {a}, 1.0f, true);
    file.tensor("encoder.ln_post.bias", {a}, 0.1f);
    for (std::int32_t i = 0; i < d.audioLayers; ++i) {
        whisperBlock(file, "encoder.blocks." + std::to_string(i) + ".", a, false);
    }
    // The text state has to equal the audio state for checkWhisper to accept the file.
    const std::int32_t t = d.textState;
    file.tensor("decoder.positional_embedding", {d.textContext, t}, 0.1f);
    file.tensor("decoder.token_embedding.weight", {d.vocabulary, t}, 0.5f, false, true);
    file.tensor("decoder.ln.weight", {t}, 1.0f, true);
    file.tensor("decoder.ln.bias", {t}, 0.1f);
    for (std::int32_t i = 0; i < d.textLayers; ++i) {
        whisperBlock(file, "decoder.blocks." + std::to_string(i) + ".", t, true);
    }
    // Must stay last, because a write error may first show up here.
    file.close();
}

void writeTinyParakeetModel(const std::filesystem::path& path) {
    constexpr std::int32_t vocab = 10, audioContext = 3200, state = 8, heads = 2, layers = 1, mels = 16, fft = 64;
    constexpr std::int32_t subsampling = 8, subChannels = 4, convKernel = 3, predDim = 8, predLayers = 1,
                           durations = 2, maxTokens = 5;
    // Works out to 2 * 4 = 8 subsampled features, 4 values per head, 32 gate rows, 10 + 2 + 1 = 13
    // joint outputs and 33 frequency bins.
    constexpr std::int32_t preEncode = (mels / subsampling) * subChannels, headDim = state / heads,
                           gates = 4 * predDim, jointOut = vocab + durations + 1, freqs = fft / 2 + 1;

    ModelFile file(path);
    file.u32(kGGMLMagic);
    // The 0 after `mels` is the file type for 32-bit floats, so no tensor below asks for halves.
    for (std::int32_t value : {vocab, audioContext, state, heads, layers, mels, std::int32_t(0), fft, subsampling,
                               subChannels, convKernel, predDim, predLayers, durations, maxTokens}) {
        file.i32(value);
    }
    file.i32(mels);
    file.i32(freqs);
    file.floats(std::size_t(mels) * freqs);
    file.i32(fft);
    file.floats(std::size_t(fft));
    // The two durations are 0 and 1, the frames a token may advance.
    for (std::uint32_t duration = 0; duration < std::uint32_t(durations); ++duration) {
        file.u32(duration);
    }
    // Sentence-piece tokens: a leading U+2581 marks the start of a word.
    file.i32(vocab);
    // Has to list exactly `vocab` tokens, because the blank takes the id right after them, here
    // 10.
    for (const char* token : {"<unk>", "<s>", "</s>", "\u2581a", "b", "\u2581c", "d", "\u2581e", "f", "\u2581g"}) {
        file.text(token);
    }

    file.tensor("encoder.pre_encode.out.weight", {state, preEncode});
    file.tensor("encoder.pre_encode.out.bias", {state});
    // An `inputs` of 1 makes a convolution per channel; the 1 by 1 kernels at 3 and 6 then mix the
    // channels. The biases carry padding dimensions of 1.
    const auto convolution = [&](const char* index, std::int32_t inputs, std::int32_t kernel) {
        file.tensor(std::string("encoder.pre_encode.conv.") + index + ".weight", {subChannels, inputs, kernel, kernel});
        file.tensor(std::string("encoder.pre_encode.conv.") + index + ".bias", {1, subChannels, 1, 1});
    };
    convolution("0", 1, 3);
    convolution("2", 1, 3);
    convolution("3", subChannels, 1);
    convolution("5", 1, 3);
    convolution("6", subChannels, 1);

    for (std::int32_t i = 0; i < layers; ++i) {
        const std::string p = "encoder.layers." + std::to_string(i);
        file.tensor(p + ".norm_feed_forward1.weight", {state});
        file.tensor(p + ".norm_feed_forward1.bias", {state});
        file.tensor(p + ".feed_forward1.linear1.weight", {4 * state, state});
        file.tensor(p + ".feed_forward1.linear2.weight", {state, 4 * state});
        file.tensor(p + ".norm_conv.weight", {state});
        file.tensor(p + ".norm_conv.bias", {state});
        file.tensor(p + ".conv.pointwise_conv1.weight", {2 * state, state});
        file.tensor(p + ".conv.depthwise_conv.weight", {state, convKernel});
        file.tensor(p + ".conv.batch_norm.weight", {state});
        file.tensor(p + ".conv.batch_norm.bias", {state});
        file.tensor(p + ".conv.batch_norm.running_mean", {state});
        // A variance has to be positive.
        file.tensor(p + ".conv.batch_norm.running_var", {state}, 1.0f, true);
        // Written as a 32-bit float where SpeechModelCheck expects a 32-bit integer; it passes
        // because both take four bytes.
        file.tensor(p + ".conv.batch_norm.num_batches_tracked", {1}, 0.0f);
        file.tensor(p + ".conv.pointwise_conv2.weight", {state, state});
        file.tensor(p + ".norm_self_att.weight", {state});
        file.tensor(p + ".norm_self_att.bias", {state});
        file.tensor(p + ".self_attn.pos_bias_u", {heads, headDim});
        file.tensor(p + ".self_attn.pos_bias_v", {heads, headDim});
        for (const char* name : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"}) {
            file.tensor(p + ".self_attn." + name + ".weight", {state, state});
        }
        file.tensor(p + ".norm_feed_forward2.weight", {state});
        file.tensor(p + ".norm_feed_forward2.bias", {state});
        file.tensor(p + ".feed_forward2.linear1.weight", {4 * state, state});
        file.tensor(p + ".feed_forward2.linear2.weight", {state, 4 * state});
        file.tensor(p + ".norm_out.weight", {state});
        file.tensor(p + ".norm_out.bias", {state});
    }
    // One row more than the vocabulary, for the blank token.
    file.tensor("decoder.prediction.embed.weight", {vocab + 1, predDim});
    for (std::int32_t i = 0; i < predLayers; ++i) {
        const std::string base = "decoder.prediction.dec_rnn.lstm";
        // An LSTM computes three gates and a candidate value, so four blocks of `predDim` rows are
        // stacked in one matrix.
        file.tensor(base + ".weight_ih_l" + std::to_string(i), {gates, predDim});
        file.tensor(base + ".weight_hh_l" + std::to_string(i), {gates, predDim});
        file.tensor(base + ".bias_h_l" + std::to_string(i), {gates});
    }
    file.tensor("joint.pred.weight", {predDim, predDim});
    file.tensor("joint.pred.bias", {predDim});
    file.tensor("joint.enc.weight", {predDim, state});
    file.tensor("joint.enc.bias", {predDim});
    file.tensor("joint.joint_net.2.weight", {jointOut, predDim});
    file.tensor("joint.joint_net.2.bias", {jointOut});
    file.close();
}

}  // namespace vantrel
