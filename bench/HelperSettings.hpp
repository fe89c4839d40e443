#pragma once

// The sampling settings the AI helper generates with (VantrelAILocal/MLXLocalLLMRunner.cpp), with a
// fixed seed, for the language-model benchmarks.

#include "Platform/LM/GenerateParameters.hpp"

namespace vantrel::bench {

inline GenerateParameters helperSettings(int maxTokens) {
    GenerateParameters p;
    p.maxTokens = maxTokens;
    p.temperature = 0.7f;
    p.topP = 0.8f;
    p.topK = 20;
    p.seed = 1;
    return p;
}

}  // namespace vantrel::bench
