/*
 * Derives what the preview displays from a batch's item list, and writes block ticks back to it.
 * clipGroups() sorts item positions into blocks, and the other block functions use those positions
 * to index the items, so a group must come from the same list or one of equal length and order.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformPreview.hpp"

namespace vantrel::AITransformPreview {

std::vector<ClipGroup> clipGroups(const std::vector<AITransformBatch::Item>& items) {
    std::vector<ClipGroup> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // Looked up afresh for each item, since push_back may move the groups and leave an older
        // pointer dangling. Items of clips 3, 3, 1 give block 3 with positions 0 and 1, then block
        // 1 with position 2.
        ClipGroup* group = nullptr;
        for (auto& candidate : groups) {
            if (candidate.clipIndex == item.clipIndex) {
                group = &candidate;
                break;
            }
        }
        if (!group) {
            groups.push_back({item.clipIndex, item.clipName, item.isCompound, {}});
            group = &groups.back();
        }
        group->itemIndices.push_back(i);
    }
    return groups;
}

AIWordDiff::ChangeCounts groupChangeCounts(const std::vector<AITransformBatch::Item>& items, const ClipGroup& group) {
    AIWordDiff::ChangeCounts total;
    for (const auto index : group.itemIndices) {
        const auto& item = items[index];
        // Failed and waiting items have no result and add nothing.
        if (item.resultText) {
            const auto counts = AIWordDiff::changeCounts(item.originalText, *item.resultText);
            total.added += counts.added;
            total.removed += counts.removed;
        }
    }
    return total;
}

Summary summary(const std::vector<AITransformBatch::Item>& items) {
    Summary figures;
    figures.total = static_cast<int>(items.size());
    for (const auto& item : items) {
        // A waiting item counts in the total alone: one ticked answer, one failure and one waiting
        // item read as 1 of 3, with 1 failed.
        figures.applicable += item.include && item.alignedWords ? 1 : 0;
        figures.failed += item.error ? 1 : 0;
    }
    return figures;
}

std::string summaryText(const Summary& summary) {
    std::string text =
        std::to_string(summary.applicable) + " of " + std::to_string(summary.total) + " will be applied";
    if (summary.failed > 0) {
        text += "  \u2022  " + std::to_string(summary.failed) + " failed";
    }
    return text;
}

BlockState blockState(const std::vector<AITransformBatch::Item>& items, const ClipGroup& group) {
    int answered = 0;
    int ticked = 0;
    for (const auto index : group.itemIndices) {
        if (items[index].alignedWords) {
            ++answered;
            ticked += items[index].include ? 1 : 0;
        }
    }
    // With 3 answered and 2 ticked the box is mixed. With none answered, the first test keeps 0 ==
    // 0 from showing it as on.
    return {answered > 0 && ticked == answered, ticked > 0 && ticked < answered, answered > 0};
}

void setBlockIncluded(AITransformBatch& batch, const ClipGroup& group, bool include) {
    // Changes a copy and assigns it once, so the block changes in a single update.
    auto items = batch.items.get();
    for (const auto index : group.itemIndices) {
        if (items[index].alignedWords) {
            items[index].include = include;
        }
    }
    batch.items = std::move(items);
}

bool canApply(const AITransformBatch& batch) {
    return !batch.isRunning.get() && summary(batch.items.get()).applicable > 0;
}

}  // namespace vantrel::AITransformPreview
