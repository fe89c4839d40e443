#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

// Sampling and cache settings of one generation. Plain data; copy freely.
//
// The samplers run in this order: penalties (when any is set), top-k, top-p, min-p, temperature,
// then a random draw. A temperature of 0 picks the most likely token instead.
struct GenerateParameters {
    int maxTokens = 256;  // new tokens; the reply stops after this many
    float temperature = 0.6f;
    float topP = 1.0f;  // 1 = off
    int topK = 0;       // 0 = off
    float minP = 0.0f;  // 0 = off

    // Penalties over the last N generated and prompt tokens; absent = off. The runtime has one
    // window for all three, so the largest context size of the penalties that are set is used.
    std::optional<float> repetitionPenalty;
    int repetitionContextSize = 20;
    std::optional<float> presencePenalty;
    int presenceContextSize = 20;
    std::optional<float> frequencyPenalty;
    int frequencyContextSize = 20;

    // Key-value cache: at most this many tokens of context (absent: prompt plus maxTokens, capped
    // at the model's trained context). kvBits 8 or 4 stores the cache quantised (q8_0, q4_0) where
    // the model's head size allows; absent keeps 16-bit floats. The runtime quantises whole blocks of fixed size, so
    // kvGroupSize and quantizedKVStart are accepted but have no effect.
    std::optional<int> maxKVSize;
    std::optional<int> kvBits;
    int kvGroupSize = 64;
    int quantizedKVStart = 0;

    // The prompt is fed to the model in batches of this many tokens.
    int prefillStepSize = 512;

    // Seed of the random draw; absent = a fresh random seed per generation.
    std::optional<std::uint32_t> seed;
};

}  // namespace vantrel
