/*
 * Keeps the fixed table of local models, looks entries up by id and picks one by the machine's
 * memory. The order of the table matters: the first entry is the fallback and wins ties, and the
 * table must not be empty.
 */
#include "VantrelAI/Providers/LocalModelCatalog.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"
#include "VantrelAI/Localization/AILoc.hpp"

namespace vantrel::LocalModelCatalog {

const std::vector<LocalAIModel>& models() {
    static const std::vector<LocalAIModel> list = {
        {"qwen3-14b", "Qwen3 14B", AILoc("Balanced, low memory"), "~8 GB", 16, "mlx-community/Qwen3-14B-4bit", false,
         "lmstudio-community/Qwen3-14B-GGUF", "Qwen3-14B-Q4_K_M.gguf"},
        {"gemma-4-26b-a4b", "Gemma 4 26B (A4B)", AILoc("Fast and capable"), "~19 GB", 32,
         "mlx-community/gemma-4-26b-a4b-it-4bit", true, "lmstudio-community/gemma-4-26B-A4B-it-GGUF",
         "gemma-4-26B-A4B-it-Q4_K_M.gguf"},
        {"qwen3-30b-a3b", "Qwen3 30B (A3B)", AILoc("Smartest, heaviest"), "~17 GB", 32,
         "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", false,
         "lmstudio-community/Qwen3-30B-A3B-Instruct-2507-GGUF", "Qwen3-30B-A3B-Instruct-2507-Q4_K_M.gguf"},
    };
    return list;
}

std::optional<LocalAIModel> model(std::string_view id) {
    for (const auto& entry : models()) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string recommendedModelID(std::uint64_t physicalMemoryBytes) {
    // The shift rounds down, so a machine reporting slightly under 32 GiB counts as 31 and gets no
    // 32 GB model.
    const auto wholeGiB = physicalMemoryBytes >> 30;
    const LocalAIModel* best = nullptr;
    for (const auto& entry : models()) {
        // With 24 GiB only qwen3-14b fits. With 32 all three fit, and the strict comparison keeps
        // gemma-4-26b-a4b over the later qwen3-30b-a3b.
        if (static_cast<std::uint64_t>(entry.minRAMGB) <= wholeGiB && (best == nullptr || entry.minRAMGB > best->minRAMGB)) {
            best = &entry;
        }
    }
    return best != nullptr ? best->id : models().front().id;
}

std::string recommendedModelID() { return recommendedModelID(ProcessInfo::physicalMemoryBytes()); }

}  // namespace vantrel::LocalModelCatalog
