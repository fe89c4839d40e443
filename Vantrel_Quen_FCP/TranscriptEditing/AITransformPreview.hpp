#pragma once

#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AIWordDiff.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The figures the AI transform preview shows of a batch, computed afresh from its items on every
// redraw: sentences grouped by clip, change counts, the footer's summary and each block's
// checkbox. Pure; main thread (the batch's).
namespace vantrel::AITransformPreview {

struct ClipGroup {
    std::int64_t clipIndex = 0;
    std::string clipName;
    bool isCompound = false;
    std::vector<std::size_t> itemIndices;  // positions in the batch's items, in item order
};

// One block per clip, in the order of each clip's first item.
std::vector<ClipGroup> clipGroups(const std::vector<AITransformBatch::Item>& items);

// The change counts of the group's answered items, summed.
AIWordDiff::ChangeCounts groupChangeCounts(const std::vector<AITransformBatch::Item>& items, const ClipGroup& group);

struct Summary {
    int applicable = 0;  // ticked with aligned words
    int failed = 0;
    int total = 0;
};
Summary summary(const std::vector<AITransformBatch::Item>& items);
// "8 of 10 will be applied", with "  •  2 failed" after it when any failed.
std::string summaryText(const Summary& summary);

// The block checkbox over its answered items: on when at least one is answered and all are ticked;
// mixed when some but not all are ticked; enabled when any is answered.
struct BlockState {
    bool all = false;
    bool mixed = false;
    bool enabled = false;
};
BlockState blockState(const std::vector<AITransformBatch::Item>& items, const ClipGroup& group);
// Ticks or unticks every answered item of the block; the others stay as they are.
void setBlockIncluded(AITransformBatch& batch, const ClipGroup& group, bool include);

// Apply needs a finished batch with something to apply.
bool canApply(const AITransformBatch& batch);

}  // namespace vantrel::AITransformPreview
