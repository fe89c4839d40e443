#pragma once

// The settings the AI helper generates with, with a fixed seed so that every run samples the same
// reply, for the language-model benchmarks.

#include "Platform/LM/GenerateParameters.hpp"
#include "VantrelAILocal/MLXLocalLLMRunner.hpp"

namespace vantrel::bench {

inline GenerateParameters helperSettings(int maxTokens) {
    GenerateParameters settings = MLXLocalLLMRunner::generateParameters(maxTokens);
    settings.seed = 1;
    return settings;
}

}  // namespace vantrel::bench
