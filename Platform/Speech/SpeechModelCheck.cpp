/*
 * Checks a speech model file against the layout its engine will load, before the engine sees it. A
 * reader walks the file in order and refuses any count or size that does not fit in the bytes
 * left. The header is range-checked first, because the expected tensors, their shapes and their
 * types are all computed from it. The tensor table is then matched by name against that list.
 * Problems travel as a private exception up to checkStream, which turns them into an Outcome;
 * requireLoadable turns a bad Outcome into the SpeechEngineError callers see.
 */
#include "Platform/Speech/SpeechModelCheck.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <ggml.h>

#include <array>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace vantrel::SpeechModelCheck {

namespace {

constexpr std::uint32_t kGGMLMagic = 0x67676d6c;  // "ggml", as the engines write it
// Longer names than any tensor of either layout; a name is read into memory before it is looked up.
constexpr std::int32_t kMaxTensorNameLength = 256;
// A tensor's entry starts with its dimension count, name length and type; the engines end the table
// at the first entry they cannot read whole, so a shorter tail is no entry.
constexpr std::uint64_t kTensorEntryStartBytes = 12;

// Internal to the checks: checkStream catches this type alone, so other exceptions, such as failed
// allocations, pass through to the caller.
struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what) {
    throw Problem(what);
}

void requireRange(const char* name, std::int64_t value, std::int64_t low, std::int64_t high) {
    // Both ends are allowed. Passing the same value as low and high demands exactly that value.
    if (value < low || value > high) {
        fail(std::string(name) + " is " + std::to_string(value) + ", outside " + std::to_string(low) + "..." +
             std::to_string(high));
    }
}

// Reads the file in order and knows what is left of it, so no count or size taken from the file is
// used before it is known to fit.
class ModelReader {
public:
    // Borrows the stream, which must outlive the reader, stand at its start and hold `sizeBytes`
    // bytes.
    ModelReader(std::istream& in, std::uint64_t sizeBytes) : in_(in), size_(sizeBytes) {}

    // Cannot wrap below zero, because the position advances only after a check against what is
    // left.
    std::uint64_t remaining() const { return size_ - position_; }
    std::uint64_t position() const { return position_; }

    // `what` names the part being read and ends up in the problem text.
    std::int32_t i32(const char* what) {
        std::int32_t value = 0;
        read(&value, sizeof value, what);
        return value;
    }
    std::uint32_t u32(const char* what) {
        std::uint32_t value = 0;
        read(&value, sizeof value, what);
        return value;
    }
    std::string text(std::uint64_t length, const char* what) {
        // Runs before the string is allocated, so a huge length from a damaged file is refused
        // without asking for that much memory.
        require(length, what);
        std::string value(length, '\0');
        read(value.data(), length, what);
        return value;
    }
    // Passes over `count` items of `itemBytes` each, checking first that they are there.
    void skip(std::uint64_t count, std::uint64_t itemBytes, const char* what) {
        // Divides instead of multiplying, as count * itemBytes could overflow 64 bits and look
        // small. With 10 bytes left and items of 4, the quotient is 2 and a count of 3 is refused.
        if (itemBytes != 0 && count > remaining() / itemBytes) {
            fail(std::string(what) + " runs past the end of the file");
        }
        const std::uint64_t bytes = count * itemBytes;
        // Seeking beyond the end of a file succeeds on common systems, so the test above, not the
        // stream state, is what catches a truncated file.
        in_.seekg(std::streamoff(bytes), std::ios::cur);
        if (!in_) {
            fail(std::string("the file cannot be read at ") + what);
        }
        position_ += bytes;
    }

private:
    void require(std::uint64_t bytes, const char* what) const {
        if (bytes > remaining()) {
            fail(std::string(what) + " runs past the end of the file");
        }
    }
    void read(void* into, std::uint64_t bytes, const char* what) {
        require(bytes, what);
        // A failure here, after the length check passed, means the stream itself could not deliver
        // the bytes.
        in_.read(static_cast<char*>(into), std::streamsize(bytes));
        if (!in_) {
            fail(std::string("the file cannot be read at ") + what);
        }
        position_ += bytes;
    }

    std::istream& in_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

// The weight type of a header's file type, as ggml_ftype_to_ggml_type gives it, without its abort on
// a type this ggml does not know (a newer quantisation, a flipped bit). The quantisation version
// (thousands) is ignored, as the engines ignore it.
std::optional<ggml_type> weightType(std::int32_t fileType) {
    if (fileType < 0) {
        return std::nullopt;
    }
    // The remainder drops the quantisation version: 2007 is treated as 7, the type Q8_0.
    switch (fileType % GGML_QNT_VERSION_FACTOR) {
        case GGML_FTYPE_ALL_F32:
            return GGML_TYPE_F32;
        case GGML_FTYPE_MOSTLY_F16:
            return GGML_TYPE_F16;
        case GGML_FTYPE_MOSTLY_BF16:
            return GGML_TYPE_BF16;
        case GGML_FTYPE_MOSTLY_Q4_0:
            return GGML_TYPE_Q4_0;
        case GGML_FTYPE_MOSTLY_Q4_1:
            return GGML_TYPE_Q4_1;
        case GGML_FTYPE_MOSTLY_Q1_0:
            return GGML_TYPE_Q1_0;
        case GGML_FTYPE_MOSTLY_Q5_0:
            return GGML_TYPE_Q5_0;
        case GGML_FTYPE_MOSTLY_Q5_1:
            return GGML_TYPE_Q5_1;
        case GGML_FTYPE_MOSTLY_Q8_0:
            return GGML_TYPE_Q8_0;
        case GGML_FTYPE_MOSTLY_MXFP4:
            return GGML_TYPE_MXFP4;
        case GGML_FTYPE_MOSTLY_NVFP4:
            return GGML_TYPE_NVFP4;
        case GGML_FTYPE_MOSTLY_Q2_K:
            return GGML_TYPE_Q2_K;
        case GGML_FTYPE_MOSTLY_Q3_K:
            return GGML_TYPE_Q3_K;
        case GGML_FTYPE_MOSTLY_Q4_K:
            return GGML_TYPE_Q4_K;
        case GGML_FTYPE_MOSTLY_Q5_K:
            return GGML_TYPE_Q5_K;
        case GGML_FTYPE_MOSTLY_Q6_K:
            return GGML_TYPE_Q6_K;
        case GGML_FTYPE_MOSTLY_IQ2_XXS:
            return GGML_TYPE_IQ2_XXS;
        case GGML_FTYPE_MOSTLY_IQ2_XS:
            return GGML_TYPE_IQ2_XS;
        case GGML_FTYPE_MOSTLY_IQ3_XXS:
            return GGML_TYPE_IQ3_XXS;
        case GGML_FTYPE_MOSTLY_IQ1_S:
            return GGML_TYPE_IQ1_S;
        case GGML_FTYPE_MOSTLY_IQ1_M:
            return GGML_TYPE_IQ1_M;
        case GGML_FTYPE_MOSTLY_IQ4_NL:
            return GGML_TYPE_IQ4_NL;
        case GGML_FTYPE_MOSTLY_IQ4_XS:
            return GGML_TYPE_IQ4_XS;
        case GGML_FTYPE_MOSTLY_IQ3_S:
            return GGML_TYPE_IQ3_S;
        case GGML_FTYPE_MOSTLY_IQ2_S:
            return GGML_TYPE_IQ2_S;
        default:
            // Leaves the refusal to the caller, which reports the number from the file.
            return std::nullopt;
    }
}

bool isKnownType(std::int32_t type) {
    // The range test has to come first, because ggml looks the sizes up in a table indexed by
    // type. Retired types leave gaps in that table with sizes of zero, and these are refused as
    // well.
    return type >= 0 && type < GGML_TYPE_COUNT && ggml_blck_size(ggml_type(type)) > 0 &&
           ggml_type_size(ggml_type(type)) > 0;
}

// One tensor the engine allocates from the header: its type and its sizes, innermost first.
struct ExpectedTensor {
    ggml_type type = GGML_TYPE_F32;
    // Unused dimensions stay 1, so products work without knowing the dimension count, and a
    // one-dimensional {8} equals {8, 1, 1, 1}.
    std::array<std::int64_t, 4> sizes{1, 1, 1, 1};
    // Set once the file's entry has been accepted; used to find duplicates and missing tensors.
    bool seen = false;

    std::int64_t elements() const { return sizes[0] * sizes[1] * sizes[2] * sizes[3]; }
    // As ggml_nbytes counts a contiguous tensor; the sizes are small enough for 64 bits.
    std::uint64_t bytes() const {
        // Whole blocks per row, times bytes per block, times rows. Q8_0 packs 32 values into 34
        // bytes, so 64 by 3 values take 2 * 34 * 3 = 204 bytes. The division is exact because row
        // lengths of quantised tensors are checked or fall back to floats beforehand.
        return std::uint64_t(sizes[0]) / std::uint64_t(ggml_blck_size(type)) * ggml_type_size(type) *
               std::uint64_t(sizes[1] * sizes[2] * sizes[3]);
    }
};

// The tensors a header calls for, by name. The check functions fill it, and readTensorTable ticks
// the entries off.
class ExpectedTensors {
public:
    void add(const std::string& name, ggml_type type, std::array<std::int64_t, 4> sizes) {
        // A repeated name would replace the earlier entry, so names added must differ.
        tensors_[name] = ExpectedTensor{type, sizes};
    }
    void addPerLayer(const char* pattern, int layers, ggml_type type, std::array<std::int64_t, 4> sizes) {
        for (int layer = 0; layer < layers; ++layer) {
            std::string name = pattern;
            // The pattern must contain %d, or replace throws std::out_of_range.
            // "encoder.blocks.%d.mlp_ln.bias" with two layers gives the names for blocks 0 and 1.
            name.replace(name.find("%d"), 2, std::to_string(layer));
            add(name, type, sizes);
        }
    }
    // Not const, because the table reader marks entries as seen.
    std::map<std::string, ExpectedTensor>& all() { return tensors_; }

private:
    std::map<std::string, ExpectedTensor> tensors_;
};

// A weight matrix in a block-quantised type needs rows made of whole blocks.
void requireWholeBlocks(const char* name, std::int64_t rowLength, ggml_type type) {
    // Plain float types have blocks of one value and pass with any length. For Q8_0, with blocks
    // of 32, a row of 512 passes and one of 500 is refused.
    if (rowLength % ggml_blck_size(type) != 0) {
        fail(std::string(name) + " " + std::to_string(rowLength) + " is not a whole number of " + ggml_type_name(type) +
             " blocks");
    }
}

// The vocabulary: a count, then each token as a length and its bytes.
void readVocabulary(ModelReader& reader, std::int32_t low, std::int32_t high) {
    const std::int32_t count = reader.i32("the vocabulary count");
    // Bounds the loop below before it starts.
    requireRange("the vocabulary count", count, low, high);
    for (std::int32_t i = 0; i < count; ++i) {
        // Read unsigned, so a corrupt length shows up as a very large one, which skip refuses.
        const std::uint32_t length = reader.u32("a vocabulary token");
        reader.skip(length, 1, "a vocabulary token");
    }
}

// The tensor table, read as the engines read it: entries until fewer bytes than an entry's start
// are left. Each must be one of the expected tensors, once, with its shape, and a type whose data
// has the size the engine reads; all must be there.
void readTensorTable(ModelReader& reader, ExpectedTensors& expected, Summary& summary) {
    while (reader.remaining() >= kTensorEntryStartBytes) {
        const std::int32_t dimensions = reader.i32("a tensor entry");
        const std::int32_t nameLength = reader.i32("a tensor entry");
        const std::int32_t type = reader.i32("a tensor entry");
        // Keeps the index into the four sizes below inside the array.
        requireRange("a tensor's dimension count", dimensions, 1, 4);
        // Excludes negative lengths too, which would turn into huge ones when converted to
        // unsigned.
        requireRange("a tensor's name length", nameLength, 1, kMaxTensorNameLength);
        if (!isKnownType(type)) {
            fail("a tensor has the unknown type " + std::to_string(type));
        }
        std::array<std::int64_t, 4> sizes{1, 1, 1, 1};
        for (std::int32_t i = 0; i < dimensions; ++i) {
            // May be negative or huge in a damaged file. These numbers are only compared with the
            // expected shape; the arithmetic below uses the expected tensor's own sizes.
            sizes[std::size_t(i)] = reader.i32("a tensor's sizes");
        }
        const std::string name = reader.text(std::uint64_t(nameLength), "a tensor name");
        const auto found = expected.all().find(name);
        if (found == expected.all().end()) {
            fail("the file holds the unknown tensor '" + name + "'");
        }
        ExpectedTensor& tensor = found->second;
        // A second entry would let the file pass with more data than the model has tensors for.
        if (tensor.seen) {
            fail("the tensor '" + name + "' appears twice");
        }
        if (sizes != tensor.sizes) {
            fail("the tensor '" + name + "' has the wrong shape");
        }
        // The engines' own rule: the file's type must give the data size of the type they allocate.
        const std::uint64_t fileBytes = std::uint64_t(tensor.elements()) * ggml_type_size(ggml_type(type)) /
                                        std::uint64_t(ggml_blck_size(tensor.type));
        // Types of equal size pass: a 32-bit float entry is accepted for a 32-bit integer tensor.
        // Halves in place of floats are refused, as 8 values give 16 bytes instead of 32.
        if (fileBytes != tensor.bytes()) {
            fail("the tensor '" + name + "' has the wrong type");
        }
        // Leaves the reader at the next entry; data cut short by the end of the file fails here.
        reader.skip(tensor.bytes(), 1, ("the data of tensor '" + name + "'").c_str());
        tensor.seen = true;
        summary.weightBytes += tensor.bytes();
        ++summary.tensorCount;
    }
    // Catches a table that ends early, including an empty one. The map is sorted, so the first
    // missing name in alphabetical order is reported.
    for (const auto& [name, tensor] : expected.all()) {
        if (!tensor.seen) {
            fail("the tensor '" + name + "' is missing");
        }
    }
}

// whisper_model_load: the header, the mel filters, the vocabulary and the encoder-decoder tensors.
void checkWhisper(ModelReader& reader, Summary& summary) {
    // The special tokens sit at fixed ids below 51864 and the language table knows 100 languages, so
    // only the published vocabulary sizes keep the engine's indexes inside its arrays.
    constexpr std::int32_t kMinVocabulary = 51864, kMaxVocabulary = 51866;
    constexpr std::int32_t kMaxAudioContext = 1500;  // 30 s of audio, the engine's window
    constexpr std::int32_t kMaxTextContext = 448;    // logits are kept for every text position
    // With these limits the largest matrix has 4 * 4096 * 4096 = 268,435,456 values, so the size
    // arithmetic stays far inside 64 bits.
    constexpr std::int32_t kMaxState = 4096, kMaxHeads = 64, kMaxLayers = 64, kMaxMels = 256;
    constexpr std::int32_t kFFTBins = 201;  // the engine's 400-sample FFT

    // The fields have no labels in the file, so the order of these reads is the format. They match
    // the list writeTinyWhisperModel writes after the magic.
    const std::int32_t vocabulary = reader.i32("the header");
    const std::int32_t audioContext = reader.i32("the header");
    const std::int32_t audioState = reader.i32("the header");
    const std::int32_t audioHeads = reader.i32("the header");
    const std::int32_t audioLayers = reader.i32("the header");
    const std::int32_t textContext = reader.i32("the header");
    const std::int32_t textState = reader.i32("the header");
    const std::int32_t textHeads = reader.i32("the header");
    const std::int32_t textLayers = reader.i32("the header");
    const std::int32_t mels = reader.i32("the header");
    const std::int32_t fileType = reader.i32("the header");

    // The ranges come before anything that divides by, multiplies or allocates from these numbers.
    requireRange("the vocabulary size", vocabulary, kMinVocabulary, kMaxVocabulary);
    requireRange("the audio context", audioContext, 1, kMaxAudioContext);
    requireRange("the audio state", audioState, 1, kMaxState);
    requireRange("the audio heads", audioHeads, 1, kMaxHeads);
    requireRange("the audio layers", audioLayers, 1, kMaxLayers);
    requireRange("the text context", textContext, 1, kMaxTextContext);
    requireRange("the text state", textState, 1, kMaxState);
    requireRange("the text heads", textHeads, 1, kMaxHeads);
    requireRange("the text layers", textLayers, 1, kMaxLayers);
    requireRange("the mel bands", mels, 1, kMaxMels);
    // The cross-attention tensors below are square in the text state but act on the encoder's
    // output, so the two widths have to agree.
    if (textState != audioState) {
        fail("the text state differs from the audio state");
    }
    // The head counts are at least 1 by now, so the remainders are defined. A state of 512 with 8
    // heads gives 64 values per head.
    if (audioState % audioHeads != 0 || textState % textHeads != 0) {
        fail("the state does not divide into its heads");
    }
    const auto wtype = weightType(fileType);
    if (!wtype) {
        fail("the weight type " + std::to_string(fileType) + " is unknown");
    }
    // Convolution weights are not quantised: they are 32-bit floats in an all-float file and
    // 16-bit floats with the other weight types.
    const ggml_type convolutionType = *wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
    // Covers the text state as well, which equals the audio state, and the rows four times as
    // long.
    requireWholeBlocks("the state", audioState, *wtype);

    // The filter table repeats the band count and has to agree with the header.
    requireRange("the filters' mel bands", reader.i32("the mel filters"), mels, mels);
    requireRange("the filters' frequency bins", reader.i32("the mel filters"), kFFTBins, kFFTBins);
    // For 80 bands this passes over 80 * 201 * 4 = 64,320 bytes.
    reader.skip(std::uint64_t(mels) * kFFTBins, sizeof(float), "the mel filters");

    // The file may spell out fewer tokens than the header's vocabulary, for example 50257 of
    // 51865.
    readVocabulary(reader, 0, vocabulary);

    // Widened to 64 bits before the multiplications below.
    const std::int64_t s = audioState, t = textState;
    ExpectedTensors expected;
    // Sizes here run innermost first, the reverse of the shapes given to the writer in
    // RandomWeightModels.cpp.
    expected.add("encoder.positional_embedding", GGML_TYPE_F32, {s, audioContext, 1, 1});
    expected.add("encoder.conv1.weight", convolutionType, {3, mels, s, 1});
    expected.add("encoder.conv1.bias", GGML_TYPE_F32, {1, s, 1, 1});
    expected.add("encoder.conv2.weight", convolutionType, {3, s, s, 1});
    expected.add("encoder.conv2.bias", GGML_TYPE_F32, {1, s, 1, 1});
    expected.add("encoder.ln_post.weight", GGML_TYPE_F32, {s, 1, 1, 1});
    expected.add("encoder.ln_post.bias", GGML_TYPE_F32, {s, 1, 1, 1});
    expected.add("decoder.positional_embedding", GGML_TYPE_F32, {t, textContext, 1, 1});
    expected.add("decoder.token_embedding.weight", *wtype, {t, vocabulary, 1, 1});
    expected.add("decoder.ln.weight", GGML_TYPE_F32, {t, 1, 1, 1});
    expected.add("decoder.ln.bias", GGML_TYPE_F32, {t, 1, 1, 1});
    // Adds one attention set for a stack of layers, plus the feed-forward tensors when the set is
    // the self-attention. `prefix` holds the %d that addPerLayer replaces.
    const auto block = [&](const std::string& prefix, const std::string& attention, int layers, std::int64_t state) {
        const auto per = [&](const std::string& suffix, ggml_type type, std::array<std::int64_t, 4> sizes) {
            expected.addPerLayer((prefix + suffix).c_str(), layers, type, sizes);
        };
        per(attention + "_ln.weight", GGML_TYPE_F32, {state, 1, 1, 1});
        per(attention + "_ln.bias", GGML_TYPE_F32, {state, 1, 1, 1});
        per(attention + ".query.weight", *wtype, {state, state, 1, 1});
        per(attention + ".query.bias", GGML_TYPE_F32, {state, 1, 1, 1});
        // There is no key bias in this layout; a file that holds one is refused as having an
        // unknown tensor.
        per(attention + ".key.weight", *wtype, {state, state, 1, 1});
        per(attention + ".value.weight", *wtype, {state, state, 1, 1});
        per(attention + ".value.bias", GGML_TYPE_F32, {state, 1, 1, 1});
        per(attention + ".out.weight", *wtype, {state, state, 1, 1});
        per(attention + ".out.bias", GGML_TYPE_F32, {state, 1, 1, 1});
        // The decoder is passed through twice, once per attention kind, and the feed-forward
        // tensors belong to the first pass alone.
        if (attention != "attn") {
            return;
        }
        per("mlp_ln.weight", GGML_TYPE_F32, {state, 1, 1, 1});
        per("mlp_ln.bias", GGML_TYPE_F32, {state, 1, 1, 1});
        per("mlp.0.weight", *wtype, {state, 4 * state, 1, 1});
        per("mlp.0.bias", GGML_TYPE_F32, {4 * state, 1, 1, 1});
        per("mlp.2.weight", *wtype, {4 * state, state, 1, 1});
        per("mlp.2.bias", GGML_TYPE_F32, {state, 1, 1, 1});
    };
    block("encoder.blocks.%d.", "attn", audioLayers, s);
    block("decoder.blocks.%d.", "attn", textLayers, t);
    block("decoder.blocks.%d.", "cross_attn", textLayers, t);

    // The table is the last part of the file, so the reader has to stand right behind the
    // vocabulary here.
    readTensorTable(reader, expected, summary);
}

// parakeet_model_load: the header, the mel filters, the window, the durations, the vocabulary and
// the conformer, prediction and joint tensors.
void checkParakeetTransducer(ModelReader& reader, Summary& summary) {
    constexpr std::int32_t kMaxVocabulary = 65536;
    constexpr std::int32_t kMaxAudioContext = 10000;  // mel frames of one encoder pass (the published model: 5000)
    constexpr std::int32_t kMaxState = 4096, kMaxHeads = 64, kMaxLayers = 64;
    constexpr std::int32_t kSubsampling = 8;  // three stride-2 convolutions
    // The engine sizes its tensor pool for at most two prediction layers.
    constexpr std::int32_t kMaxPredictionLayers = 2;
    constexpr std::uint32_t kMaxDuration = 1000;  // frames a token may skip

    // Again an unlabelled sequence, the same as the header list in writeTinyParakeetModel.
    const std::int32_t vocabulary = reader.i32("the header");
    const std::int32_t audioContext = reader.i32("the header");
    const std::int32_t state = reader.i32("the header");
    const std::int32_t heads = reader.i32("the header");
    const std::int32_t layers = reader.i32("the header");
    const std::int32_t mels = reader.i32("the header");
    const std::int32_t fileType = reader.i32("the header");
    const std::int32_t fftSize = reader.i32("the header");
    const std::int32_t subsampling = reader.i32("the header");
    const std::int32_t channels = reader.i32("the header");
    const std::int32_t kernel = reader.i32("the header");
    const std::int32_t predictionState = reader.i32("the header");
    const std::int32_t predictionLayers = reader.i32("the header");
    const std::int32_t durations = reader.i32("the header");
    const std::int32_t maxTokens = reader.i32("the header");

    requireRange("the vocabulary size", vocabulary, 1, kMaxVocabulary);
    requireRange("the audio context", audioContext, 1, kMaxAudioContext);
    requireRange("the state", state, 1, kMaxState);
    requireRange("the heads", heads, 1, kMaxHeads);
    requireRange("the layers", layers, 1, kMaxLayers);
    // At least one band per subsampling step, so the division for `features` cannot give 0.
    requireRange("the mel bands", mels, kSubsampling, 256);
    requireRange("the FFT size", fftSize, 16, 8192);
    // Only 8 passes, because the list of convolutions below is fixed for that factor.
    requireRange("the subsampling factor", subsampling, kSubsampling, kSubsampling);
    requireRange("the subsampling channels", channels, 1, 1024);
    requireRange("the convolution kernel", kernel, 1, 63);
    requireRange("the prediction state", predictionState, 1, kMaxState);
    requireRange("the prediction layers", predictionLayers, 1, kMaxPredictionLayers);
    requireRange("the durations", durations, 1, 32);
    requireRange("the tokens per frame", maxTokens, 1, 64);
    if (state % heads != 0) {
        fail("the state does not divide into its heads");
    }
    // The feature count uses whole-number division, which would silently drop a remainder.
    if (mels % kSubsampling != 0) {
        fail("the mel bands do not divide by the subsampling");
    }
    // A power of two has a single bit set, so it shares none with the number below it: 512 & 511
    // is 0, while 400 & 399 is 384. Zero would pass too, but the range above excludes it.
    if ((fftSize & (fftSize - 1)) != 0) {
        fail("the FFT size is not a power of two");
    }
    if (kernel % 2 == 0) {
        fail("the convolution kernel has no centre");
    }
    const auto wtype = weightType(fileType);
    if (!wtype) {
        fail("the weight type " + std::to_string(fileType) + " is unknown");
    }
    // 80 bands and 256 channels give 10 * 256 = 2560 features, the row length of the layer that
    // feeds the encoder.
    const std::int64_t features = std::int64_t(mels / subsampling) * channels;
    requireWholeBlocks("the state", state, *wtype);
    requireWholeBlocks("the subsampled features", features, *wtype);
    // Rows that are not whole blocks stay in 32-bit floats, as the engine keeps them.
    const std::int64_t blockSize = ggml_blck_size(*wtype);
    // With Q8_0 a prediction state of 640 keeps the weight type, being 20 blocks of 32; with a
    // type of 256-value blocks it falls back to floats.
    const ggml_type predictionType = blockSize > 1 && predictionState % blockSize != 0 ? GGML_TYPE_F32 : *wtype;

    requireRange("the filters' mel bands", reader.i32("the mel filters"), mels, mels);
    // A real transform of n samples has n / 2 + 1 distinct bins: 33 for a size of 64.
    requireRange("the filters' frequency bins", reader.i32("the mel filters"), fftSize / 2 + 1, fftSize / 2 + 1);
    reader.skip(std::uint64_t(mels) * std::uint64_t(fftSize / 2 + 1), sizeof(float), "the mel filters");
    const std::int32_t window = reader.i32("the window");
    // The window may be empty but not longer than the transform.
    requireRange("the window length", window, 0, fftSize);
    reader.skip(std::uint64_t(window), sizeof(float), "the window");
    for (std::int32_t i = 0; i < durations; ++i) {
        // Unsigned, so a negative number in the file appears as a huge one and fails the same
        // test.
        if (reader.u32("the durations") > kMaxDuration) {
            fail("a duration is above " + std::to_string(kMaxDuration) + " frames");
        }
    }
    // The blank token follows the vocabulary, so the file's vocabulary must be the header's.
    readVocabulary(reader, vocabulary, vocabulary);

    const std::int64_t s = state, p = predictionState, c = channels;
    // One output per token, one per duration and one for the blank: 10 + 2 + 1 = 13 in the tiny
    // test model.
    const std::int64_t jointOutputs = std::int64_t(vocabulary) + durations + 1;
    ExpectedTensors expected;
    expected.add("encoder.pre_encode.out.weight", *wtype, {features, s, 1, 1});
    expected.add("encoder.pre_encode.out.bias", GGML_TYPE_F32, {s, 1, 1, 1});
    // These convolutions work on one channel at a time with a 3 by 3 kernel, hence the 1 input.
    for (const char* index : {"0", "2", "5"}) {
        expected.add(std::string("encoder.pre_encode.conv.") + index + ".weight", GGML_TYPE_F32, {3, 3, 1, c});
    }
    // The 1 by 1 convolutions between them mix the channels, so they have `c` inputs and `c`
    // outputs.
    for (const char* index : {"3", "6"}) {
        expected.add(std::string("encoder.pre_encode.conv.") + index + ".weight", GGML_TYPE_F32, {1, 1, c, c});
    }
    for (const char* index : {"0", "2", "3", "5", "6"}) {
        expected.add(std::string("encoder.pre_encode.conv.") + index + ".bias", GGML_TYPE_F32, {1, 1, c, 1});
    }
    const auto perLayer = [&](const char* suffix, ggml_type type, std::array<std::int64_t, 4> sizes) {
        // The temporary string lives until the call returns, and addPerLayer copies the pattern,
        // so no pointer is left behind.
        expected.addPerLayer((std::string("encoder.layers.%d.") + suffix).c_str(), layers, type, sizes);
    };
    for (const char* norm : {"norm_feed_forward1", "norm_conv", "norm_self_att", "norm_feed_forward2", "norm_out"}) {
        perLayer((std::string(norm) + ".weight").c_str(), GGML_TYPE_F32, {s, 1, 1, 1});
        perLayer((std::string(norm) + ".bias").c_str(), GGML_TYPE_F32, {s, 1, 1, 1});
    }
    for (const char* feedForward : {"feed_forward1", "feed_forward2"}) {
        // The first matrix widens the state four times and the second brings it back.
        perLayer((std::string(feedForward) + ".linear1.weight").c_str(), *wtype, {s, 4 * s, 1, 1});
        perLayer((std::string(feedForward) + ".linear2.weight").c_str(), *wtype, {4 * s, s, 1, 1});
    }
    // Twice the state comes out, while the second pointwise convolution takes the state itself.
    perLayer("conv.pointwise_conv1.weight", *wtype, {s, 2 * s, 1, 1});
    // Stays in 32-bit floats whatever the weight type: its rows are the odd kernel length, which
    // would not fill quantised blocks.
    perLayer("conv.depthwise_conv.weight", GGML_TYPE_F32, {kernel, s, 1, 1});
    for (const char* norm : {"weight", "bias", "running_mean", "running_var"}) {
        perLayer((std::string("conv.batch_norm.") + norm).c_str(), GGML_TYPE_F32, {s, 1, 1, 1});
    }
    // A counter kept as an integer; the size rule in readTensorTable also lets a 32-bit float
    // through.
    perLayer("conv.batch_norm.num_batches_tracked", GGML_TYPE_I32, {1, 1, 1, 1});
    perLayer("conv.pointwise_conv2.weight", *wtype, {s, s, 1, 1});
    // Exact, because the state was found to divide by the heads.
    perLayer("self_attn.pos_bias_u", GGML_TYPE_F32, {s / heads, heads, 1, 1});
    perLayer("self_attn.pos_bias_v", GGML_TYPE_F32, {s / heads, heads, 1, 1});
    for (const char* linear : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"}) {
        perLayer((std::string("self_attn.") + linear + ".weight").c_str(), *wtype, {s, s, 1, 1});
    }
    // The extra row belongs to the blank token, whose id is the vocabulary size.
    expected.add("decoder.prediction.embed.weight", predictionType, {p, std::int64_t(vocabulary) + 1, 1, 1});
    // Four stacked blocks of `p` rows for the LSTM's gates and candidate value. Rows are `p` long,
    // so these follow the prediction type and its fallback to floats.
    expected.addPerLayer("decoder.prediction.dec_rnn.lstm.weight_ih_l%d", predictionLayers, predictionType,
                         {p, 4 * p, 1, 1});
    expected.addPerLayer("decoder.prediction.dec_rnn.lstm.weight_hh_l%d", predictionLayers, predictionType,
                         {p, 4 * p, 1, 1});
    expected.addPerLayer("decoder.prediction.dec_rnn.lstm.bias_h_l%d", predictionLayers, GGML_TYPE_F32,
                         {4 * p, 1, 1, 1});
    expected.add("joint.pred.weight", predictionType, {p, p, 1, 1});
    expected.add("joint.pred.bias", GGML_TYPE_F32, {p, 1, 1, 1});
    // The one joint matrix whose rows are the encoder state, already known to be whole blocks, so
    // it keeps the header's weight type.
    expected.add("joint.enc.weight", *wtype, {s, p, 1, 1});
    expected.add("joint.enc.bias", GGML_TYPE_F32, {p, 1, 1, 1});
    expected.add("joint.joint_net.2.weight", predictionType, {p, jointOutputs, 1, 1});
    expected.add("joint.joint_net.2.bias", GGML_TYPE_F32, {jointOutputs, 1, 1, 1});

    readTensorTable(reader, expected, summary);
}

Outcome checkStream(std::istream& in, std::uint64_t sizeBytes, Layout layout) {
    // Starts without a problem; the size is filled in even when the check fails.
    Outcome outcome;
    outcome.summary.sizeBytes = sizeBytes;
    try {
        ModelReader reader(in, sizeBytes);
        // Tested before the layout is considered, so a file of another kind gets a clear reason
        // instead of an odd header complaint.
        if (reader.u32("the magic") != kGGMLMagic) {
            fail("the file does not start with the GGML magic");
        }
        if (layout == Layout::whisper) {
            checkWhisper(reader, outcome.summary);
        } else {
            checkParakeetTransducer(reader, outcome.summary);
        }
    } catch (const Problem& problem) {
        outcome.problem = problem.what();
        // Drops the counts gathered up to the failure, so a refused file does not report part of
        // its tensors.
        outcome.summary = {sizeBytes, 0, 0};
    }
    return outcome;
}

}  // namespace

Outcome checkFile(const std::filesystem::path& path, Layout layout) {
    std::error_code error;
    // The overload with an error code does not throw; a failure comes back as a problem like the
    // others.
    const auto sizeBytes = std::filesystem::file_size(path, error);
    if (error) {
        return {"the file cannot be read: " + error.message(), {}};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {"the file cannot be opened", {}};
    }
    // The size was taken before opening. If the file shrinks in between, the reads fail at the
    // missing part and are reported as a problem.
    return checkStream(in, sizeBytes, layout);
}

Outcome checkBytes(std::string_view bytes, Layout layout) {
    // Copies the bytes into the stream, so this takes as much memory again as the model.
    std::istringstream in{std::string(bytes)};
    return checkStream(in, bytes.size(), layout);
}

void requireLoadable(const std::filesystem::path& path, Layout layout) {
    std::error_code error;
    // A directory, a missing path and a path that cannot be queried are all reported as missing;
    // the error code is there to keep the call from throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw SpeechEngineError("No speech model at " + path.string(), SpeechEngineError::Kind::missingFile);
    }
    const Outcome outcome = checkFile(path, layout);
    if (!outcome.sound()) {
        static const Logger log("com.vantrel", "speech");
        log.debug("speech model " + path.string() + " refused: " + *outcome.problem);
        // The user's message says only that the file is damaged, while the exact reason goes to
        // the log and into the error's detail.
        throw SpeechEngineError("Could not load the speech model " + path.string() + ": the file is damaged.",
                                SpeechEngineError::Kind::damagedFile, *outcome.problem);
    }
}

}  // namespace vantrel::SpeechModelCheck
