#pragma once

#include "Platform/Speech/SpeechEngineError.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Checks a speech-model file in one of whisper.cpp's GGML layouts before whisper.cpp reads it.
// whisper.cpp trusts its input: an unknown weight type aborts the process, and the sizes in a
// header decide what it allocates before it has read a single weight. So every number is checked
// here first: the magic, the weight type, each dimension against the range the engine can run,
// and every count and size against what is left of the file. The tensor table must hold exactly
// the tensors the header implies, each once, with the shape and type the engine will allocate, so
// what a load allocates follows from the file's own size.
//
// The file is read in order and the weights are skipped, never read: a check costs a few reads
// of the header and table, whatever the model's size. Any thread.
namespace SpeechModelCheck {

enum class Layout {
    whisper,            // a Whisper encoder-decoder (whisper_init)
    parakeetTransducer  // a Parakeet TDT transducer (parakeet_init)
};

// What the check learnt of a sound file.
struct Summary {
    std::uint64_t sizeBytes = 0;    // the whole file
    std::uint64_t weightBytes = 0;  // the tensors' data, which the engine allocates
    int tensorCount = 0;
};

// Either what is wrong with the file, in words for the log ("tensor 'decoder.ln.bias' has the
// wrong shape"), or its summary.
struct Outcome {
    std::optional<std::string> problem;
    Summary summary;

    bool sound() const { return !problem; }
};

// Checks the file at `path`; a file that cannot be opened or read is a problem too.
Outcome checkFile(const std::filesystem::path& path, Layout layout);
// Checks bytes held in memory.
Outcome checkBytes(std::string_view bytes, Layout layout);

// Before an engine opens `path`: throws SpeechEngineError (missingFile) when nothing is there, and
// (damagedFile) when the check finds a problem, with the problem as its detail. The message names
// the file: "Could not load the speech model <path>: the file is damaged."
void requireLoadable(const std::filesystem::path& path, Layout layout);

}  // namespace SpeechModelCheck

}  // namespace vantrel
