/*
 * Builds tiny Whisper and Parakeet model files once, then checks that SpeechModelCheck accepts
 * them whole and refuses damaged copies. Most tests copy the shared bytes, overwrite a number at a
 * computed offset and hand the copy to checkBytes. Others write the damaged copy to the shared
 * folder and also load it through an engine, which must report a damaged file with its own error.
 * The offsets depend on the layout and sizes the tiny models are written with, so they must change
 * together with the model writers.
 */
#include "Platform/Speech/SpeechModelCheck.hpp"

#include "Platform/Speech/ParakeetEngine.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "Platform/Speech/WhisperEngine.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace vantrel {
namespace {

using Layout = SpeechModelCheck::Layout;

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the file can be read as soon as
// this returns. An existing file of the same name is replaced.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Overwrites four bytes in place, in the byte order of the host. The caller must keep offset + 4
// within the string, as nothing here checks it or makes the string grow. Going through memcpy
// allows offsets that are not aligned for an integer.
void putI32(std::string& bytes, std::size_t offset, std::int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Where the first tensor entry starts: its name follows the dimension count, name length, type and
// its sizes (two of them for the positional embedding).
std::size_t firstTensorEntry(const std::string& bytes) {
    // Steps back 20 bytes from the name: three 4-byte numbers and two 4-byte sizes. Seen from the
    // result, the dimension count is at 0, the name length at 4, the type at 8, the sizes at 12
    // and 16 and the name at 20.
    return bytes.find("encoder.positional_embedding") - 12 - 2 * 4;
}

class SpeechModelCheckTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The byte strings are shared by its tests, so a test must
    // damage a copy and leave these as they are.
    static void SetUpTestSuite() {
        folder_ = new testing::TemporaryFolder();
        writeTinyWhisperModel(*folder_ / "whisper.bin");
        writeTinyParakeetModel(*folder_ / "parakeet.bin");
        whisper_ = new std::string(readBytes(*folder_ / "whisper.bin"));
        parakeet_ = new std::string(readBytes(*folder_ / "parakeet.bin"));
    }
    static void TearDownTestSuite() {
        delete whisper_;
        delete parakeet_;
        delete folder_;
    }
    static testing::TemporaryFolder* folder_;
    static std::string* whisper_;
    static std::string* parakeet_;
};
testing::TemporaryFolder* SpeechModelCheckTest::folder_ = nullptr;
std::string* SpeechModelCheckTest::whisper_ = nullptr;
std::string* SpeechModelCheckTest::parakeet_ = nullptr;

TEST_F(SpeechModelCheckTest, SoundModelsPassWithTheirWeightsCounted) {
    // The first element spells out std::pair, which fixes the element type and lets the second be
    // plain braces.
    for (const auto& [bytes, layout] :
         {std::pair{whisper_, Layout::whisper}, {parakeet_, Layout::parakeetTransducer}}) {
        const auto outcome = SpeechModelCheck::checkBytes(*bytes, layout);
        // The problem is only dereferenced when the assertion fails, that is, when there is one.
        ASSERT_TRUE(outcome.sound()) << *outcome.problem;
        EXPECT_EQ(outcome.summary.sizeBytes, bytes->size());
        EXPECT_GT(outcome.summary.weightBytes, 0u);
        // Header, filters and vocabulary take up part of the file, so the weights alone must stay
        // below its size.
        EXPECT_LT(outcome.summary.weightBytes, bytes->size());
    }
    const auto fromFile = SpeechModelCheck::checkFile(*folder_ / "whisper.bin", Layout::whisper);
    ASSERT_TRUE(fromFile.sound()) << *fromFile.problem;
    EXPECT_EQ(fromFile.summary.tensorCount,
              SpeechModelCheck::checkBytes(*whisper_, Layout::whisper).summary.tensorCount);
    // A transducer is no Whisper model, and the other way round.
    EXPECT_FALSE(SpeechModelCheck::checkBytes(*parakeet_, Layout::whisper).sound());
    EXPECT_FALSE(SpeechModelCheck::checkBytes(*whisper_, Layout::parakeetTransducer).sound());
}

TEST_F(SpeechModelCheckTest, DamagedWhisperModelsAreRefusedBeforeTheEngineReadsThem) {
    // Header fields after the magic: vocabulary, audio context, state, heads, layers, text context,
    // state, heads, layers, mel bands, weight type; then the filters' two sizes at 48 and the
    // vocabulary count after the filters.
    const auto header = [](std::size_t field) { return 4 + 4 * field; };
    // 56 bytes come before the filter values: the magic, eleven header fields and the two filter
    // sizes. With 80 bands of 201 four-byte values, the vocabulary count is at 56 + 64320 = 64376,
    // and the length of the first token follows at 64380.
    const std::size_t vocabularyCount = 56 + 80 * 201 * 4;
    const std::size_t entry = firstTensorEntry(*whisper_);
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // Each case changes one thing in an otherwise sound model, except the one that fills ten
    // fields. Several values are wrong only beside the others: the model's state is 8, so 3 heads
    // do not divide it and a text state of 16 differs from it. Changing the tiny model's sizes can
    // therefore turn a case into a valid file.
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"64 bytes of a model", [](std::string& b) { b.resize(64); }},
        {"not the GGML magic", [](std::string& b) { b[0] = 'x'; }},
        {"ten header numbers at their maximum",
         [&](std::string& b) {
             // Stops before field 10, so the weight type stays valid and the refusal must come
             // from the sizes.
             for (std::size_t field = 0; field < 10; ++field) {
                 putI32(b, header(field), 0x7fffffff);
             }
         }},
        {"a weight type this ggml does not know", [&](std::string& b) { putI32(b, header(10), 99); }},
        {"the weight type ggml refuses with an abort", [&](std::string& b) { putI32(b, header(10), 4); }},
        {"a negative weight type", [&](std::string& b) { putI32(b, header(10), -1); }},
        {"a quantised type whose blocks the state does not fill", [&](std::string& b) { putI32(b, header(10), 9); }},
        {"a vocabulary below the special tokens", [&](std::string& b) { putI32(b, header(0), 1000); }},
        {"a text context that would reserve gigabytes of logits",
         [&](std::string& b) { putI32(b, header(5), 1 << 20); }},
        {"a text state unlike the audio state", [&](std::string& b) { putI32(b, header(6), 16); }},
        {"heads that do not divide the state", [&](std::string& b) { putI32(b, header(3), 3); }},
        {"filters for other mel bands", [&](std::string& b) { putI32(b, 48, 128); }},
        {"a vocabulary count beyond the header's", [&](std::string& b) { putI32(b, vocabularyCount, 0x7fffffff); }},
        {"a token longer than the file", [&](std::string& b) { putI32(b, vocabularyCount + 4, 0x7ffffff0); }},
        {"five tensor dimensions", [&](std::string& b) { putI32(b, entry, 5); }},
        {"a tensor name longer than the file", [&](std::string& b) { putI32(b, entry + 4, 0x7fffffff); }},
        {"an unknown tensor type", [&](std::string& b) { putI32(b, entry + 8, 4); }},
        {"a tensor of the wrong type", [&](std::string& b) { putI32(b, entry + 8, 1); }},
        {"a tensor of the wrong shape", [&](std::string& b) { putI32(b, entry + 12, 9); }},
        {"an unknown tensor", [&](std::string& b) { b[entry + 20] = 'E'; }},
        {"the header and vocabulary without tensors", [&](std::string& b) { b.resize(entry); }},
        {"the last tensor cut short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"a tensor listed twice",
         [&](std::string& b) {
             // Copies the whole first entry to the end: 20 bytes of numbers, 28 of name and 1500 *
             // 8 four-byte values, 48048 bytes in all. The length must be exact, or the file would
             // be refused for a broken entry and not for the repeated name.
             b += b.substr(entry, 20 + std::strlen("encoder.positional_embedding") + 1500 * 8 * 4);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = *whisper_;
        c.damage(damaged);
        const auto outcome = SpeechModelCheck::checkBytes(damaged, Layout::whisper);
        // Must be an assertion that ends the test, since the next line dereferences the problem.
        ASSERT_FALSE(outcome.sound());
        EXPECT_FALSE(outcome.problem->empty());
        // A refused file must not report weights, even when the damage lies behind tensors that
        // were sound.
        EXPECT_EQ(outcome.summary.weightBytes, 0u);
    }
}

TEST_F(SpeechModelCheckTest, DamagedTransducersAreRefused) {
    const auto header = [](std::size_t field) { return 4 + 4 * field; };
    struct Case {
        const char* name;
        std::size_t offset;
        std::int32_t value;
    };
    // Here the header has 15 fields, so it ends at 4 + 15 * 4 = 64. Two filter sizes and 16 bands
    // of 33 values follow, which puts the window length at 64 + 8 + 2112 = 2184. The 33 values per
    // band belong to an FFT of 64 (64 / 2 + 1), so 65 is the smallest window that is too long.
    const Case cases[] = {
        {"a weight type this ggml does not know", header(6), 99},
        {"more prediction layers than the engine has room for", header(12), 3},
        {"a subsampling the convolutions do not make", header(8), 4},
        {"an even convolution kernel", header(10), 4},
        {"an FFT size that is no power of two", header(7), 48},
        {"an audio context of gigabytes", header(1), 0x7fffffff},
        {"a window longer than the FFT", 4 + 15 * 4 + 8 + 16 * 33 * 4, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = *parakeet_;
        putI32(damaged, c.offset, c.value);
        EXPECT_FALSE(SpeechModelCheck::checkBytes(damaged, Layout::parakeetTransducer).sound());
    }
}

// 200 bytes changed at random past the header and filters, as a bit-flipping disk or a broken
// transfer leaves them: where they hit the vocabulary or the tensor table the file is refused
// before the engine allocates anything; where they hit only weights it still loads.
TEST_F(SpeechModelCheckTest, RandomlyDamagedModelsAreRefusedOrLoad) {
    const std::string weights = "decoder.token_embedding.weight";
    // The data of a tensor follows its name directly, so the first weight byte is the one after
    // the name.
    const std::size_t weightsStart = whisper_->find(weights) + weights.size();
    // 51865 tokens by a state of 8, two bytes each: 829840 bytes.
    const std::size_t weightsEnd = weightsStart + 51865 * 8 * 2;
    struct Region {
        const char* name;
        std::size_t first, last;
        bool refused;
    };
    // The bounds are inclusive, hence the - 1. The first region starts at 65536, a little past the
    // vocabulary count at 64376, and runs on through the weights. Its refusal depends on at least
    // one of the 200 writes hitting something the check can see.
    const Region regions[] = {
        {"past the filters", 64 * 1024, whisper_->size() - 1, true},
        {"inside the token embedding", weightsStart, weightsEnd - 1, false},
    };
    for (const auto& region : regions) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(region.name) + ", seed " + std::to_string(seed));
            std::string damaged = *whisper_;
            // A fixed seed repeats the same damage on each run with the same standard library.
            // Another library may map the numbers to other offsets.
            std::mt19937 random(seed);
            std::uniform_int_distribution<std::size_t> offset(region.first, region.last);
            std::uniform_int_distribution<int> value(0, 255);
            for (int i = 0; i < 200; ++i) {
                damaged[offset(random)] = char(value(random));
            }
            // Both regions use the same three file names; the later one overwrites the files of
            // the earlier.
            const auto file = *folder_ / ("damaged-" + std::to_string(seed) + ".bin");
            writeBytes(file, damaged);
            EXPECT_EQ(SpeechModelCheck::checkFile(file, Layout::whisper).sound(), !region.refused);
            if (region.refused) {
                // Caught by hand because EXPECT_THROW would check the type of the error but not
                // its kind.
                try {
                    WhisperEngine::load(file);
                    ADD_FAILURE() << "loaded a file the check refuses";
                } catch (const SpeechEngineError& error) {
                    EXPECT_EQ(error.kind(), SpeechEngineError::Kind::damagedFile);
                }
            } else {
                EXPECT_NO_THROW(WhisperEngine::load(file));
            }
        }
    }
}

TEST_F(SpeechModelCheckTest, EnginesNameTheDamagedFile) {
    std::string damaged = *whisper_;
    for (std::size_t field = 0; field < 10; ++field) {
        putI32(damaged, 4 + 4 * field, 0x7fffffff);
    }
    const auto whisperFile = *folder_ / "ggml-damaged.bin";
    writeBytes(whisperFile, damaged);
    const auto parakeetFile = *folder_ / "parakeet-damaged.bin";
    // 64 bytes hold the magic and the 15 header fields exactly, so the file ends where the filter
    // sizes should start.
    writeBytes(parakeetFile, parakeet_->substr(0, 64));
    const std::pair<std::filesystem::path, std::function<void()>> loads[] = {
        {whisperFile, [&] { WhisperEngine::load(whisperFile); }},
        {parakeetFile, [&] { ParakeetEngine::load(parakeetFile); }},
    };
    for (const auto& [file, load] : loads) {
        SCOPED_TRACE(file.string());
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const SpeechEngineError& error) {
            EXPECT_EQ(error.kind(), SpeechEngineError::Kind::damagedFile);
            // The message for the user names the file and nothing technical; the reason is kept
            // apart in detail().
            EXPECT_EQ(std::string(error.what()),
                      "Could not load the speech model " + file.string() + ": the file is damaged.");
            EXPECT_FALSE(error.detail().empty());
        }
    }
}

}  // namespace
}  // namespace vantrel
