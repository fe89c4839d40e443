#pragma once

#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The parsed control model of one shader section (in practice the Image section): its `#color`,
// scalar-family, `#audio` and `#gradient` controls, its `@osc` blocks (made ones first, then the
// written ones), its `#slots` groups, its built-in lanes (#speed, #seed, #grain) and the layout of
// the uniform pool of 96 four-float entries through which every control value reaches the GPU.
//
// Building never fails: a directive without its declaration, an unknown kind or an unreadable
// attribute is skipped or defaulted, and controls past a capacity limit are dropped
// (`scalarTruncated` tells the validator when scalars or slot counts did not fit).
//
// A model is immutable once built, so any thread may read it without locking. `modelForSource`
// shares one model per distinct source text through a small cache of the 32 most recently used
// texts; it is the only shared mutable state and is safe to call from any thread.
class LumethShaderModel {
public:
    // Lane values of one key (an empty list when the lane has none).
    using ValuesForLabel = std::function<std::vector<double>(const std::string& laneKey)>;
    // The ordered instance IDs of a slot group, by group name.
    using SlotInstances = std::function<std::vector<std::string>(const std::string& groupName)>;

    // The shared model of `source` (UTF-8), built on first use; nothing counts as the empty text.
    static std::shared_ptr<const LumethShaderModel> modelForSource(std::optional<std::string_view> source);
    // How many models the cache holds at most.
    static constexpr std::size_t kCacheCapacity = 32;

    // Builds a model of `source` (UTF-8; copied). Prefer modelForSource.
    explicit LumethShaderModel(std::string_view source);
    ~LumethShaderModel();
    LumethShaderModel(const LumethShaderModel&) = delete;
    LumethShaderModel& operator=(const LumethShaderModel&) = delete;

    const std::string& source() const { return source_; }
    std::int32_t colorCount() const { return static_cast<std::int32_t>(colors_.size()); }
    std::int32_t colorPoolUsed() const { return colorPoolUsed_; }
    std::int32_t scalarCount() const { return static_cast<std::int32_t>(scalars_.size()); }
    std::int32_t scalarPoolUsed() const { return scalarPoolUsed_; }
    bool scalarTruncated() const { return scalarTruncated_; }
    std::int32_t audioCount() const { return static_cast<std::int32_t>(audio_.size()); }
    std::int32_t audioPoolUsed() const { return audioPoolUsed_; }
    std::int32_t gradientCount() const { return static_cast<std::int32_t>(gradients_.size()); }
    std::int32_t gradientPoolUsed() const { return gradientPoolUsed_; }
    std::int32_t slotCountPoolBase() const { return slotCountPoolBase_; }
    std::int32_t slotCountPoolUsed() const { return slotCountPoolUsed_; }
    std::int32_t oscBlockCount() const { return static_cast<std::int32_t>(oscBlocks_.size()); }
    const std::vector<LumethSlotsGroup>& slotGroups() const { return slotGroups_; }
    // What the one parse of the source's `#slots` structure found wrong (none when it parsed), and
    // the name that error names; the groups are empty on any error.
    LumethSlotsError slotsError() const { return slotsError_; }
    const std::optional<std::u16string>& slotsErrorName() const { return slotsErrorName_; }
    // Uniform name to the index of the group whose body declares it (LumethSlotGroupIndexByUniform).
    const std::map<std::string, std::size_t>& slotGroupIndexByUniform() const { return slotGroupIndexByUniform_; }
    LumethBuiltins builtins() const { return builtins_; }

    // Pointers to the first record, or nullptr when the count is 0; valid while the model lives.
    const LumethColorProp* colorProps() const { return colors_.empty() ? nullptr : colors_.data(); }
    const LumethScalarProp* scalarProps() const { return scalars_.empty() ? nullptr : scalars_.data(); }
    const LumethAudioProp* audioProps() const { return audio_.empty() ? nullptr : audio_.data(); }
    const LumethGradientProp* gradientProps() const { return gradients_.empty() ? nullptr : gradients_.data(); }
    const LumethOSCBlock* oscBlocks() const { return oscBlocks_.empty() ? nullptr : oscBlocks_.data(); }

    // The first block whose `binds` equals `uniformName`; nullptr for an empty name or none.
    const LumethOSCBlock* oscBlockForUniform(const char* uniformName) const;

    // The fill operations for one draw. `pool` has kLumethUniformPoolEntries entries. Call them in
    // the order colours, scalars, (the caller's audio fill), gradients, slot counts; colours
    // clear the whole pool first. Each returns the pool entries used up to the end of its region.
    // Missing lane values mean "use the default"; nothing fails. Render threads; no state kept.
    int fillColorPool(LumethPoolEntry* pool, const ValuesForLabel& valuesForLabel,
                      const SlotInstances& slotInstances) const;
    int fillScalarPool(LumethPoolEntry* pool, const ValuesForLabel& valuesForLabel,
                       const SlotInstances& slotInstances) const;
    int fillGradientPool(LumethPoolEntry* pool, const ValuesForLabel& valuesForLabel) const;
    int fillSlotCountPool(LumethPoolEntry* pool, const SlotInstances& slotInstances) const;

private:
    friend class LumethShaderModelBuilder;

    std::vector<LumethColorProp> colors_;
    std::vector<LumethScalarProp> scalars_;
    std::vector<LumethAudioProp> audio_;
    std::vector<LumethGradientProp> gradients_;
    std::vector<LumethOSCBlock> oscBlocks_;
    bool scalarTruncated_ = false;
    std::int32_t colorPoolUsed_ = 0;
    std::int32_t scalarPoolUsed_ = 0;
    std::int32_t audioPoolUsed_ = 0;
    std::int32_t gradientPoolUsed_ = 0;
    std::int32_t slotCountPoolBase_ = 0;
    std::int32_t slotCountPoolUsed_ = 0;
    std::string source_;
    std::vector<LumethSlotsGroup> slotGroups_;
    LumethSlotsError slotsError_ = LumethSlotsError::none;
    std::optional<std::u16string> slotsErrorName_;
    std::map<std::string, std::size_t> slotGroupIndexByUniform_;
    LumethBuiltins builtins_{};
};

// The scalar value written to the pool for one control (v / 100 for a percent control), after
// the `maxby=` cap. `values` are the control's lane values (empty when none).
LumethPoolEntry LumethScalarValue(const LumethScalarProp& record, const std::vector<double>& values,
                                  const LumethShaderModel::ValuesForLabel& valuesForLabel);

// The instance IDs of a group: the function's result for `groupName`, cut to `slotMax` items;
// empty when the function or the name is missing or slotMax is below 1.
std::vector<std::string> LumethSlotInstancesFor(const LumethShaderModel::SlotInstances& slotInstances,
                                                std::string_view groupName, int slotMax);

}  // namespace vantrel
