/*
 * Turns shader source text into a model of its controls, then turns the controls' current values
 * into entries of one shared uniform pool. LumethShaderModelBuilder lays the pool out front to
 * back as colours, scalars, audio, gradients and slot counts, so each pass starts where the
 * earlier counts end and the pass order fixes the addresses. The fill methods write to those
 * recorded positions. fillColorPool clears the whole pool first, so it has to run before the
 * others. modelForSource shares finished models through a process-wide cache keyed by the full
 * source text.
 */
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethControlAttributes.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethOSCBlocks.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethScalarProps.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace vantrel {

// Fallback colours for records with neither lane values nor a written default. colorOrFallback
// wraps its index with a literal 10, so the row count here and that modulus have to change
// together.
const float kLumethDefaultPalette[10][4] = {
    {0.55f, 0.36f, 0.96f, 1.0f}, {0.98f, 0.45f, 0.65f, 1.0f}, {0.30f, 0.55f, 0.98f, 1.0f}, {0.40f, 0.85f, 0.80f, 1.0f},
    {0.98f, 0.70f, 0.35f, 1.0f}, {0.55f, 0.85f, 0.45f, 1.0f}, {0.98f, 0.85f, 0.40f, 1.0f}, {0.95f, 0.40f, 0.45f, 1.0f},
    {0.65f, 0.45f, 0.90f, 1.0f}, {0.35f, 0.80f, 0.95f, 1.0f},
};

namespace {

// A control directive of one family with the declaration it annotates: the first match of the
// family's declaration pattern between the end of the directive line and the start of the next
// directive line of the same family. Directives without one are left out.
struct AnnotatedDirective {
    // A view that does not own its characters, so the source text has to outlive the directive
    // list.
    std::u16string_view attributes;
    RegularExpressionMatch declaration;
};

// Pairs each directive line with its uniform, keeping source order. attributeGroup is the capture
// group of the directive pattern that holds the text after the keyword.
std::vector<AnnotatedDirective> annotatedDirectives(std::u16string_view source, const RegularExpression& directive,
                                                    const RegularExpression& declaration, std::size_t attributeGroup) {
    std::vector<AnnotatedDirective> result;
    const auto lines = directive.matches(source);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t start = lines[i].range().end();
        // Ending the search at the next directive keeps a directive with no uniform of its own
        // from claiming the one that belongs to its successor. The last directive may search to
        // the end of the source.
        const std::size_t end = i + 1 < lines.size() ? lines[i + 1].range().location : source.size();
        if (auto found = declaration.firstMatch(source, TextRange{start, end - start})) {
            result.push_back({lines[i].group(attributeGroup), std::move(*found)});
        }
    }
    return result;
}

// The value arrives as long long so that a huge number in the source is limited before it is
// narrowed: 5000000000 with a range of 1 to 32 gives 32. The lower bound is applied last and wins
// if the bounds cross.
int clampInt(long long value, int low, int high) {
    return static_cast<int>(std::max<long long>(low, std::min<long long>(high, value)));
}

}  // namespace

// Runs the build passes in order over one source; each pass sees the pool entries the earlier
// passes used.
class LumethShaderModelBuilder {
public:
    LumethShaderModelBuilder(LumethShaderModel& model, std::u16string_view source) : model_(model), source_(source) {}

    // Bindings come first because colours and scalars both look up their slot group. Each later
    // pass adds up the counts stored by the passes before it, so moving one would shift pool
    // positions or make ranges overlap. An empty source leaves every list empty.
    void build() {
        if (source_.empty()) {
            return;
        }
        readSlotBindings();
        readColors();
        const LumethScalarParse scalars = LumethParseScalarProps(source_, bindings_, model_.colorPoolUsed_);
        model_.scalars_ = scalars.records;
        // poolIndexEnd is an absolute pool index, while the model stores entries per family, so
        // the colour entries are taken off. If colours use 5 and the scalars end at 12,
        // scalarPoolUsed_ is 7.
        model_.scalarPoolUsed_ = scalars.poolIndexEnd - model_.colorPoolUsed_;
        model_.scalarTruncated_ = scalars.truncated;
        readAudio();
        readGradients();
        placeSlotCounts();
        readBuiltins();
        std::vector<LumethOSCBlock> written = LumethReadWrittenOSCBlocks(source_);
        model_.oscBlocks_ = LumethMakeOSCBlocks(model_.scalars_, written);
        // Written blocks go after the ones made from scalars. oscBlockForUniform returns the first
        // match, so a made block takes precedence when both bind the same uniform.
        model_.oscBlocks_.insert(model_.oscBlocks_.end(), written.begin(), written.end());
    }

private:
    // The first free pool index once the finished passes are counted. It is only meaningful as a
    // position while the families are laid out without gaps in this order.
    int entriesUsed() const {
        return model_.colorPoolUsed_ + model_.scalarPoolUsed_ + model_.audioPoolUsed_ + model_.gradientPoolUsed_;
    }

    // Flattens the group lookup into one binding per uniform name, so the colour and scalar passes
    // need only the name to find the slot limit and the group. Several uniforms may carry the same
    // group index.
    void readSlotBindings() {
        model_.slotGroups_ = LumethParseSlotsGroups(source_, &model_.slotsError_, &model_.slotsErrorName_);
        model_.slotGroupIndexByUniform_ = LumethSlotGroupIndexByUniform(source_, model_.slotGroups_);
        for (const auto& [uniform, g] : model_.slotGroupIndexByUniform_) {
            const LumethSlotsGroup& group = model_.slotGroups_[g];
            LumethSlotBinding binding;
            binding.groupIndex = static_cast<std::int32_t>(g);
            binding.max = group.max;
            // Copies the whole fixed-size field, terminator included, so the group's name field
            // must be at least as large as the binding's 48 bytes.
            std::memcpy(binding.groupName, group.name, sizeof binding.groupName);
            bindings_[uniform] = binding;
        }
    }

    // Reserves entries by the shape of the declaration: a plain vec4 takes 1, a slot-bound vec4
    // takes its group's max, and an array takes its size plus 1 for the live count. vec4 c[5]
    // therefore takes 6 entries. fillColorPool relies on exactly this layout.
    void readColors() {
        // The lookahead rejects longer keywords, so #colors, #color-x and #color: are not read as
        // #color. The other directive patterns here use the same guard.
        static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#color(?![-\w:])([^\n]*)$)");
        static const RegularExpression declaration(R"(\buniform\s+vec4\s+(\w+)\s*(\[\s*(\d+)\s*\])?\s*;)");
        int used = 0;
        for (const AnnotatedDirective& found : annotatedDirectives(source_, directive, declaration, 1)) {
            if (static_cast<int>(model_.colors_.size()) >= kLumethMaxColorProps) {
                break;
            }
            const std::u16string_view attributes = found.attributes;
            const std::u16string_view name = found.declaration.group(1);
            const bool isArray = found.declaration.hasGroup(2);
            const int size = isArray ? clampInt(LumethLeadingInt(found.declaration.group(3)), 1, 32) : 1;
            // Arrays are never looked up as slot uniforms, so an array inside a slot group is laid
            // out as an ordinary array.
            const auto binding = isArray ? bindings_.end() : bindings_.find(utf8FromUTF16(name));
            const int needed = isArray ? size + 1 : binding != bindings_.end() ? binding->second.max : 1;
            // The test lets the pool fill exactly. With 96 entries and 90 used, an array of 5
            // needs 6 and fits, while an array of 6 needs 7 and ends the pass. Stopping here also
            // leaves out later colours that would have fitted.
            if (used + needed >= kLumethUniformPoolEntries + 1) {
                break;
            }
            LumethColorProp& record = model_.colors_.emplace_back();
            // Zeroing gives unset fields a defined meaning: slotMax 0 marks a colour outside any
            // slot group, and an empty optionsBy means the count comes from its own lane.
            std::memset(&record, 0, sizeof record);
            LumethCopyField(record.name, name);
            LumethCopyField(record.label, std::u16string_view(LumethControlLabel(attributes, name)));
            if (const auto optionsBy = LumethFirstCapture(attributes, R"(\boptionsby\s*=\s*([A-Za-z_]\w*))")) {
                LumethCopyField(record.optionsBy, std::u16string_view(*optionsBy));
            }
            LumethReadQuotedPair(attributes, u"group", record.group, sizeof record.group, record.groupSymbol,
                                 sizeof record.groupSymbol);
            record.poolBase = used;
            record.isArray = isArray ? 1 : 0;
            record.arraySize = size;
            if (isArray) {
                const int minAttr = LumethRegexIntValue(attributes, R"(\bmin\s*=\s*(\d+))", 0);
                const int maxAttr = LumethRegexIntValue(attributes, R"(\bmax\s*=\s*(\d+))", 0);
                const int defaultAttr = LumethRegexIntValue(attributes, R"(\bdefault\s*=\s*(\d+))", 0);
                // Reads at most size colours. The number read is kept because fillColorPool uses
                // written defaults only below it and palette colours above it.
                const int read = LumethParseDefaultColors(attributes, record.defaults, size);
                if (read >= 1) {
                    record.hasDefault = 1;
                    record.defaultColorCount = read;
                }
                // A missing, zero or too large max falls back to the array size. The minimum is
                // then held between 1 and that maximum, so the two cannot cross.
                record.maxCount = (maxAttr >= 1 && maxAttr < size) ? maxAttr : size;
                record.minCount = std::min(std::max(minAttr, 1), record.maxCount);
                // An explicit count wins, then the number of written default colours, then at most
                // 4. For c[8] with max=6 and nothing else this gives 4; with seven written colours
                // it gives 7, which the next step lowers to 6.
                record.defaultCount = defaultAttr >= 1 ? defaultAttr : read >= 1 ? read : std::min(record.maxCount, 4);
                record.defaultCount = std::max(record.minCount, std::min(record.defaultCount, record.maxCount));
            } else {
                record.minCount = record.maxCount = record.defaultCount = 1;
                if (LumethParseDefaultColors(attributes, record.defaults, 1) >= 1) {
                    record.hasDefault = 1;
                    record.defaultColorCount = 1;
                }
                if (binding != bindings_.end()) {
                    record.slotMax = binding->second.max;
                    record.slotGroupIndex = binding->second.groupIndex;
                    std::memcpy(record.slotGroupName, binding->second.groupName, sizeof record.slotGroupName);
                }
            }
            used += needed;
        }
        model_.colorPoolUsed_ = used;
    }

    // Audio entries follow the scalars. Each record holds its bands, then one optional flow entry,
    // then the waveform packed four samples to an entry. With 2 bands, flow and waveform=10 it
    // needs 2 + 1 + 3 = 6 entries: flow sits at offset 2 and the waveform starts at offset 3.
    void readAudio() {
        static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#audio(?![-\w:])([^\n]*)$)");
        static const RegularExpression declaration(R"(\buniform\s+vec4\s+(\w+)\s*\[\s*(\d+)\s*\]\s*;)");
        const int start = model_.colorPoolUsed_ + model_.scalarPoolUsed_;
        int index = start;
        for (const AnnotatedDirective& found : annotatedDirectives(source_, directive, declaration, 1)) {
            if (static_cast<int>(model_.audio_.size()) >= kLumethMaxAudioProps) {
                break;
            }
            const std::u16string_view attributes = found.attributes;
            // The bare flow keyword is searched for with quoted text removed, so a label such as
            // "flow rate" does not switch it on. The word boundaries keep flowlo and flowhi from
            // matching as well.
            const std::u16string bare = LumethRemoveQuotedRuns(attributes);
            const int bands = clampInt(LumethLeadingInt(found.declaration.group(2)), 1, 24);
            const bool flow = RegularExpression(R"(\bflow\b)").firstMatch(bare).has_value();
            const int waveform = clampInt(LumethRegexIntValue(attributes, R"(\bwaveform\s*=\s*(\d+))", 0), 0, 128);
            const int needed = bands + (flow ? 1 : 0) + (waveform + 3) / 4;
            if (index + needed >= kLumethUniformPoolEntries + 1) {
                break;
            }
            LumethAudioProp& record = model_.audio_.emplace_back();
            std::memset(&record, 0, sizeof record);
            const std::u16string_view name = found.declaration.group(1);
            LumethCopyField(record.name, name);
            LumethCopyField(record.label, std::u16string_view(LumethControlLabel(attributes, name)));
            record.bandVec4Count = bands;
            record.bandCount = 4 * bands;
            record.poolBase = index;
            // Within the ranges of the settings' lanes, so the render's default is what the lane shows.
            record.smooth = std::clamp(
                LumethCaptureDouble(attributes, R"(\bsmooth\s*=\s*([0-9.]+))").value_or(0.08), 0.0, 0.5);
            // NaN marks a gate that was not written, which keeps it distinct from any number. Only
            // a written gate is limited to -90 through -10.
            record.gate = LumethCaptureDouble(attributes, R"(\bgate\s*=\s*(-?[0-9.]+))").value_or(std::nan(""));
            if (!std::isnan(record.gate)) record.gate = std::clamp(record.gate, -90.0, -10.0);
            record.release = std::clamp(
                LumethCaptureDouble(attributes, R"(\brelease\s*=\s*([0-9.]+))").value_or(0.15), 0.0, 2.0);
            // These values are set even when flow or waveform is off, so the fields hold defaults
            // instead of the zeros left by memset.
            record.flowHi = 3;
            record.flowGate = -45;
            record.waveWindow = 0.04;
            if (flow) {
                record.flow = 1;
                record.flowPoolIndex = index + bands;
                record.flowLo = std::max(0, LumethRegexIntValue(attributes, R"(\bflowlo\s*=\s*(\d+))", 0));
                record.flowHi = LumethRegexIntValue(attributes, R"(\bflowhi\s*=\s*(\d+))", 3);
                // Band indices count single components, four per vec4, so one vec4 has bands 0 to
                // 3 and flowhi=9 becomes 3. The outer max keeps the upper index from falling below
                // flowLo.
                record.flowHi = std::max(record.flowLo, std::min(record.flowHi, 4 * bands - 1));
                record.flowGate = LumethCaptureDouble(attributes, R"(\bflowgate\s*=\s*(-?[0-9.]+))").value_or(-45);
            }
            if (waveform >= 1) {
                record.hasWaveform = 1;
                record.waveformCount = waveform;
                record.waveformVec4Count = (waveform + 3) / 4;
                record.waveformPoolIndex = index + bands + (flow ? 1 : 0);
                const double window =
                    LumethCaptureDouble(attributes, R"(\bwavewindow\s*=\s*([0-9.]+))").value_or(0.04);
                record.waveWindow = std::max(0.005, std::min(window, 0.25));
            }
            index += needed;
        }
        model_.audioPoolUsed_ = index - start;
    }

    // Each gradient reserves one entry per stop, one per four midpoints rounded up, and one for
    // the stop count. A capacity of 6 needs 6 + 2 + 1 = 9 entries. The position is recomputed each
    // time round because gradientPoolUsed_ grows with every accepted record.
    void readGradients() {
        static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#gradient(?![-\w:])([^\n]*)$)");
        static const RegularExpression declaration(R"(\buniform\s+vec4\s+(\w+)\s*\[\s*(\d+)\s*\]\s*;)");
        for (const AnnotatedDirective& found : annotatedDirectives(source_, directive, declaration, 1)) {
            if (static_cast<int>(model_.gradients_.size()) >= kLumethMaxGradientProps) {
                break;
            }
            const int capacity = clampInt(LumethLeadingInt(found.declaration.group(2)), 2, 16);
            const int needed = capacity + (capacity + 3) / 4 + 1;
            const int used = entriesUsed();
            if (used + needed >= kLumethUniformPoolEntries + 1) {
                break;
            }
            LumethGradientProp& record = model_.gradients_.emplace_back();
            std::memset(&record, 0, sizeof record);
            const std::u16string_view name = found.declaration.group(1);
            LumethCopyField(record.name, name);
            LumethCopyField(record.label, std::u16string_view(LumethControlLabel(found.attributes, name)));
            record.capacity = capacity;
            record.poolBase = used;
            readGradientStops(record, found.attributes);
            model_.gradientPoolUsed_ += needed;
        }
    }

    // Parses a comma-separated default of hex colours, each with an optional @position. A stop is
    // stored as position, red, green, blue, midpoint, the same order fillGradientPool expects from
    // lane values.
    static void readGradientStops(LumethGradientProp& record, std::u16string_view attributes) {
        int count = 0;
        bool hasPosition[16] = {};
        if (const auto text = LumethAttributeQuoted(attributes, u"default")) {
            for (std::u16string_view rawItem : LumethSplit(*text, u',')) {
                if (count >= record.capacity) {
                    break;
                }
                const std::u16string_view item = LumethTrimBlanks(rawItem);
                const std::size_t at = item.find(u'@');
                // When there is no @, find returns npos and substr takes the whole item as the
                // colour. An unreadable colour ends the list but keeps the stops already read.
                const auto color = LumethParseHexColor(item.substr(0, at));
                if (!color) {
                    break;
                }
                float* stop = record.stops[count];
                stop[1] = (*color)[0];
                stop[2] = (*color)[1];
                stop[3] = (*color)[2];
                stop[4] = 0.5f;
                if (at != std::u16string_view::npos) {
                    const double position = LumethLeadingDouble(item.substr(at + 1));
                    stop[0] = static_cast<float>(std::max(0.0, std::min(position, 1.0)));
                    hasPosition[count] = true;
                }
                ++count;
            }
        }
        // One stop cannot form a gradient, so fewer than two are replaced by black to white.
        // hasDefault stays 0 to show that the source did not supply these stops.
        if (count < 2) {
            const float fallback[2][5] = {{0, 0, 0, 0, 0.5f}, {1, 1, 1, 1, 0.5f}};
            std::memcpy(record.stops, fallback, sizeof fallback);
            record.stopCount = 2;
            record.hasDefault = 0;
            return;
        }
        // Both ends need a position before the gaps are filled, because the interpolation only
        // works between two known stops. A position written on an end stop is kept.
        if (!hasPosition[0]) {
            record.stops[0][0] = 0;
            hasPosition[0] = true;
        }
        if (!hasPosition[count - 1]) {
            record.stops[count - 1][0] = 1;
            hasPosition[count - 1] = true;
        }
        // Spreads unplaced stops evenly between their placed neighbours. With positions 0, 0.2,
        // none, 1, the loop reaches the last stop with previous = 1 and missing = 1, so the third
        // stop gets 0.2 + 0.8 * 1/2 = 0.6.
        int previous = 0;
        for (int s = 1; s < count; ++s) {
            if (!hasPosition[s]) {
                continue;
            }
            const int missing = s - previous - 1;
            const float p = record.stops[previous][0];
            const float q = record.stops[s][0];
            for (int k = 1; k <= missing; ++k) {
                record.stops[previous + k][0] = p + (q - p) * static_cast<float>(k) / static_cast<float>(missing + 1);
            }
            previous = s;
        }
        record.stopCount = count;
        record.hasDefault = 1;
    }

    // Gives each slot group one entry for its instance count, after all other families. If the
    // base is 94 in a pool of 96 and there are 4 groups, only the first 2 get an entry, and the
    // shortage is reported through scalarTruncated_.
    void placeSlotCounts() {
        model_.slotCountPoolBase_ = entriesUsed();
        const int groups = static_cast<int>(model_.slotGroups_.size());
        int used = groups;
        if (model_.slotCountPoolBase_ + groups > kLumethUniformPoolEntries) {
            used = kLumethUniformPoolEntries - model_.slotCountPoolBase_;
            model_.scalarTruncated_ = true;
        }
        model_.slotCountPoolUsed_ = std::max(0, used);
    }

    // These directives stand alone and need no uniform declaration, so the lines are matched
    // directly. The first line of each kind wins and later ones are ignored, which relies on
    // present having been zeroed before the build.
    void readBuiltins() {
        static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#(speed|seed|grain)(?![-\w:])([^\n]*)$)");
        for (const auto& line : directive.matches(source_)) {
            const std::u16string_view kind = line.group(1);
            LumethBuiltinProp& record = kind == u"speed"  ? model_.builtins_.speed
                                        : kind == u"seed" ? model_.builtins_.seed
                                                          : model_.builtins_.grain;
            if (record.present) {
                continue;
            }
            const std::u16string_view attributes = line.group(2);
            record.present = 1;
            LumethReadQuotedPair(attributes, u"group", record.group, sizeof record.group, record.groupSymbol,
                                 sizeof record.groupSymbol);
            if (const auto label = LumethAttributeQuoted(attributes, u"label"); label && !label->empty()) {
                LumethCopyField(record.label, std::u16string_view(*label));
            }
            // The has flag tells an attribute written as 0 from a missing one, since the value is
            // 0 in both cases.
            auto read = [&](const char* pattern, std::int32_t& has, double& value) {
                const auto number = LumethCaptureDouble(attributes, pattern);
                has = number ? 1 : 0;
                value = number.value_or(0);
            };
            read(R"(\bdefault\s*=\s*(-?[0-9.]+))", record.hasDefault, record.fdefault);
            read(R"(\bsize\s*=\s*(-?[0-9.]+))", record.hasSize, record.fsize);
            read(R"(\bmin\s*=\s*(-?[0-9.]+))", record.hasMin, record.fmin);
            read(R"(\bmax\s*=\s*(-?[0-9.]+))", record.hasMax, record.fmax);
        }
    }

    // The builder writes straight into the model's private fields and keeps only a view of the
    // text, so both have to outlive it.
    LumethShaderModel& model_;
    std::u16string_view source_;
    std::map<std::string, LumethSlotBinding> bindings_;
};

// The flags in builtins_ must be zero before the build reads them. The UTF-16 copy is local: it
// outlives the builder, and the model itself keeps the UTF-8 text.
LumethShaderModel::LumethShaderModel(std::string_view source) : source_(source) {
    std::memset(&builtins_, 0, sizeof builtins_);
    const std::u16string text = utf16FromUTF8(source_);
    LumethShaderModelBuilder(*this, text).build();
    colors_.shrink_to_fit();
    scalars_.shrink_to_fit();
    oscBlocks_.shrink_to_fit();
}

LumethShaderModel::~LumethShaderModel() = default;

// Returns the first block that binds the name, or null. Null and empty names are turned away early
// so that an empty name cannot match a block whose binds field is empty. The pointer refers into
// this model and lasts only as long as it does.
const LumethOSCBlock* LumethShaderModel::oscBlockForUniform(const char* uniformName) const {
    if (uniformName == nullptr || uniformName[0] == '\0') {
        return nullptr;
    }
    const std::string_view wanted(uniformName);
    for (const auto& block : oscBlocks_) {
        if (LumethFieldText(block.binds) == wanted) {
            return &block;
        }
    }
    return nullptr;
}

// The cache keeps the most recently requested sources; models are built outside the lock, so two
// threads that miss on one text may both build it and the later store wins.
namespace {

// order and models hold the same keys, and both change only under lock. Each map value stores the
// list iterator of its key, so a hit can be moved to the recent end without searching the list.
struct ModelCache {
    std::mutex lock;
    std::list<std::string> order;  // least recent first
    std::unordered_map<std::string, std::pair<std::shared_ptr<const LumethShaderModel>, std::list<std::string>::iterator>>
        models;
};

ModelCache& modelCache() {
    static ModelCache* cache = new ModelCache();  // lives for the process; render threads may outlast statics
    return *cache;
}

}  // namespace

// A missing source is treated as empty text and gets a cached empty model too. The returned
// pointer shares ownership, so a model stays alive for its holders after the cache drops it.
std::shared_ptr<const LumethShaderModel> LumethShaderModel::modelForSource(std::optional<std::string_view> source) {
    const std::string text(source.value_or(std::string_view()));
    ModelCache& cache = modelCache();
    {
        std::lock_guard guard(cache.lock);
        if (auto found = cache.models.find(text); found != cache.models.end()) {
            // Splicing moves the node without invalidating the stored iterator, so the map entry
            // needs no update.
            cache.order.splice(cache.order.end(), cache.order, found->second.second);
            return found->second.first;
        }
    }
    auto model = std::make_shared<const LumethShaderModel>(text);
    std::lock_guard guard(cache.lock);
    // The lookup is repeated because another thread may have stored this text while the lock was
    // free. Adding it again without this check would put the key in order twice.
    if (auto found = cache.models.find(text); found != cache.models.end()) {
        found->second.first = model;
        cache.order.splice(cache.order.end(), cache.order, found->second.second);
    } else {
        cache.order.push_back(text);
        cache.models.emplace(text, std::make_pair(model, std::prev(cache.order.end())));
    }
    while (cache.order.size() > kCacheCapacity) {
        // The map entry goes first because its key is read from the front node, which pop_front
        // destroys.
        cache.models.erase(cache.order.front());
        cache.order.pop_front();
    }
    return model;
}

// Pool fill.

std::vector<std::string> LumethSlotInstancesFor(const LumethShaderModel::SlotInstances& slotInstances,
                                                std::string_view groupName, int slotMax) {
    // A missing callback, an empty group name or a limit below 1 yields no instances. Otherwise
    // the list is cut to slotMax, which is the number of entries reserved for the uniform, so
    // callers can write one entry per instance without running into the next control.
    if (!slotInstances || groupName.empty() || slotMax < 1) {
        return {};
    }
    std::vector<std::string> instances = slotInstances(std::string(groupName));
    if (static_cast<int>(instances.size()) > slotMax) {
        instances.resize(static_cast<std::size_t>(slotMax));
    }
    return instances;
}

namespace {

// A missing callback acts like a control with no stored values, which sends callers to their
// defaults.
std::vector<double> valuesOf(const LumethShaderModel::ValuesForLabel& valuesForLabel, const std::string& key) {
    return valuesForLabel ? valuesForLabel(key) : std::vector<double>{};
}

LumethPoolEntry entryOf(const float (&rgba)[4]) {
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Reads four elements without checking, so the caller must have tested the size, as
// colorOrFallback does.
LumethPoolEntry entryOf(const std::vector<double>& values) {
    return {static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2]),
            static_cast<float>(values[3])};
}

void setComponent(LumethPoolEntry& entry, int component, float value) {
    switch (component) {
        case 0: entry.x = value; break;
        case 1: entry.y = value; break;
        case 2: entry.z = value; break;
        default: entry.w = value; break;
    }
}

// Picks lane values, then the written default, then the palette. Fewer than four lane values count
// as none, so a partial colour is never mixed with a default.
LumethPoolEntry colorOrFallback(const std::vector<double>& values, const LumethColorProp& record, int defaultIndex,
                                bool useDefault, int paletteIndex) {
    if (values.size() >= 4) {
        return entryOf(values);
    }
    if (useDefault) {
        return entryOf(record.defaults[defaultIndex]);
    }
    return entryOf(kLumethDefaultPalette[paletteIndex % 10]);
}

}  // namespace

// The pool must have room for kLumethUniformPoolEntries entries, since all of them are cleared,
// including the ranges of other families. Slot entries without an instance stay zero as a result.
// Returns the number of colour entries.
int LumethShaderModel::fillColorPool(LumethPoolEntry* pool, const ValuesForLabel& valuesForLabel,
                                     const SlotInstances& slotInstances) const {
    for (int e = 0; e < kLumethUniformPoolEntries; ++e) {
        pool[e] = LumethPoolEntry{};
    }
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        const LumethColorProp& record = colors_[i];
        const std::string name(LumethFieldText(record.name));
        const int base = record.poolBase;
        if (record.slotMax >= 1) {
            const std::string groupName(LumethFieldText(record.slotGroupName));
            const auto instances = LumethSlotInstancesFor(slotInstances, groupName, record.slotMax);
            for (std::size_t j = 0; j < instances.size(); ++j) {
                const auto values = valuesOf(valuesForLabel, QVSlotLaneKey(groupName, instances[j], name));
                // The instance number selects the palette row, so instances without values or a
                // written default get different colours. Single colours use their record index in
                // the same way.
                pool[base + static_cast<int>(j)] =
                    colorOrFallback(values, record, 0, record.hasDefault != 0, static_cast<int>(j));
            }
        } else if (!record.isArray) {
            pool[base] = colorOrFallback(valuesOf(valuesForLabel, name), record, 0, record.hasDefault != 0,
                                         static_cast<int>(i));
        } else {
            double count = record.defaultCount;
            // A colour array governed by optionsBy exposes its full size. Otherwise the "<name>
            // Count" lane overrides defaultCount, rounded and limited to 0 through the array size:
            // with size 5, a value of 7.4 gives 5.
            if (!LumethFieldText(record.optionsBy).empty()) {
                count = record.arraySize;
            } else if (const auto values = valuesOf(valuesForLabel, name + " Count"); !values.empty()) {
                count = std::round(values[0]);
            }
            count = std::max(0.0, std::min(count, static_cast<double>(record.arraySize)));
            // Every element is written, even those past the count. Lane names count from 1, so
            // element 0 of c reads "c 1".
            for (int k = 0; k < record.arraySize; ++k) {
                const auto values = valuesOf(valuesForLabel, name + " " + std::to_string(k + 1));
                pool[base + k] =
                    colorOrFallback(values, record, k, record.hasDefault != 0 && k < record.defaultColorCount, k);
            }
            pool[base + record.arraySize] = {static_cast<float>(count), 0, 0, 0};
        }
    }
    return colorPoolUsed_;
}

// Turns one scalar-family record into a pool entry. Points and multi-field controls fall back to
// their defaults per component, so a short value list is completed rather than rejected. Percent
// values are divided by 100 last, so 80 becomes 0.8.
LumethPoolEntry LumethScalarValue(const LumethScalarProp& record, const std::vector<double>& values,
                                  const LumethShaderModel::ValuesForLabel& valuesForLabel) {
    if (record.isPoint) {
        return {static_cast<float>(values.size() >= 1 ? values[0] : record.pointDefault[0]),
                static_cast<float>(values.size() >= 2 ? values[1] : record.pointDefault[1]), 0, 0};
    }
    if (record.isMulti) {
        float components[4] = {};
        for (int k = 0; k < record.fieldCount && k < 4; ++k) {
            const double value = static_cast<std::size_t>(k) < values.size() ? values[k] : record.compDefault[k];
            components[k] = static_cast<float>(record.isPercent ? value / 100 : value);
        }
        return {components[0], components[1], components[2], components[3]};
    }
    double value = !values.empty() ? values[0] : record.isChoice ? record.defaultOption : record.defaultValue;
    const std::string_view maxBy = LumethFieldText(record.maxBy);
    // Another control can choose the upper limit. If the maxBy lane holds 1.6, m is 2 and
    // maxValues[2] applies: a cap of 8 lowers a value of 10 to 8. An index outside the table, or a
    // lane without values, leaves the value uncapped.
    if (!maxBy.empty() && record.maxValueCount >= 1) {
        const auto limits = valuesOf(valuesForLabel, std::string(maxBy));
        if (!limits.empty()) {
            const double m = std::round(limits[0]);
            if (m >= 0 && m < record.maxValueCount) {
                double cap = record.maxValues[static_cast<int>(m)];
                // A cap below the control's own minimum is raised to it, so capping cannot push
                // the value under that minimum.
                if (record.hasMin && cap < record.min) {
                    cap = record.min;
                }
                value = std::min(value, cap);
            }
        }
    }
    return {static_cast<float>(record.isPercent ? value / 100 : value), 0, 0, 0};
}

// Writes only entries that have a value and does not clear the rest, so unused slot entries keep
// what fillColorPool left there. Returns the combined size of the colour and scalar ranges.
int LumethShaderModel::fillScalarPool(LumethPoolEntry* pool, const ValuesForLabel& valuesForLabel,
                                      const SlotInstances& slotInstances) const {
    for (const LumethScalarProp& record : scalars_) {
        const std::string name(LumethFieldText(record.name));
        if (record.slotMax >= 1) {
            const std::string groupName(LumethFieldText(record.slotGroupName));
            const auto instances = LumethSlotInstancesFor(slotInstances, groupName, record.slotMax);
            for (std::size_t j = 0; j < instances.size(); ++j) {
                const auto values = valuesOf(valuesForLabel, QVSlotLaneKey(groupName, instances[j], name));
                pool[record.poolBase + static_cast<int>(j)] = LumethScalarValue(record, values, valuesForLabel);
            }
        } else {
            pool[record.poolBase] = LumethScalarValue(record, valuesOf(valuesForLabel, name), valuesForLabel);
        }
    }
    return colorPoolUsed_ + scalarPoolUsed_;
}

// Writes each gradient in the layout reserved by readGradients. The stops are sorted in a local
// copy, so the record is left unchanged and positions may arrive in any order.
int LumethShaderModel::fillGradientPool(LumethPoolEntry* pool, const ValuesForLabel& valuesForLabel) const {
    for (const LumethGradientProp& record : gradients_) {
        const int capacity = record.capacity;
        const auto values = valuesOf(valuesForLabel, std::string(LumethFieldText(record.name)));
        float stops[16][5] = {};
        int count = 0;
        // Lane values replace the default only if they hold at least two full stops of five
        // numbers. Twelve values give 2 stops and the last two numbers are ignored; stops past the
        // capacity are dropped.
        if (values.size() >= 10) {
            count = std::min(capacity, static_cast<int>(values.size() / 5));
            for (int s = 0; s < count; ++s) {
                for (int c = 0; c < 5; ++c) {
                    stops[s][c] = static_cast<float>(values[static_cast<std::size_t>(5 * s + c)]);
                }
            }
        } else {
            count = std::min(record.stopCount, capacity);
            std::memcpy(stops, record.stops, sizeof stops);
        }
        // Insertion sort keeps stops at equal positions in their given order.
        for (int s = 1; s < count; ++s) {
            float moving[5];
            std::memcpy(moving, stops[s], sizeof moving);
            int t = s - 1;
            while (t >= 0 && stops[t][0] > moving[0]) {
                std::memcpy(stops[t + 1], stops[t], sizeof moving);
                --t;
            }
            std::memcpy(stops[t + 1], moving, sizeof moving);
        }
        const int base = record.poolBase;
        const int midpointEntries = (capacity + 3) / 4;
        // The full capacity is reset before writing, so unused stops read as zero and unused
        // midpoints as 0.5, even if the pool held a longer gradient before.
        for (int s = 0; s < capacity; ++s) {
            pool[base + s] = LumethPoolEntry{};
        }
        for (int m = 0; m < midpointEntries; ++m) {
            pool[base + capacity + m] = {0.5f, 0.5f, 0.5f, 0.5f};
        }
        for (int s = 0; s < count; ++s) {
            // Colour goes in x, y and z with the position in w. Midpoints are packed by four: stop
            // 5 lands in the second midpoint entry, component 1, which is y.
            pool[base + s] = {stops[s][1], stops[s][2], stops[s][3], stops[s][0]};
            setComponent(pool[base + capacity + s / 4], s % 4, stops[s][4]);
        }
        pool[base + capacity + midpointEntries] = {static_cast<float>(count), 0, 0, 0};
    }
    return colorPoolUsed_ + scalarPoolUsed_ + audioPoolUsed_ + gradientPoolUsed_;
}

// Counts instances through the same trimming as the colour and scalar fills, so the number matches
// the entries they wrote. Only groups that received an entry in placeSlotCounts are visited.
int LumethShaderModel::fillSlotCountPool(LumethPoolEntry* pool, const SlotInstances& slotInstances) const {
    for (int g = 0; g < slotCountPoolUsed_; ++g) {
        const LumethSlotsGroup& group = slotGroups_[static_cast<std::size_t>(g)];
        const auto instances = LumethSlotInstancesFor(slotInstances, LumethFieldText(group.name), group.max);
        pool[slotCountPoolBase_ + g] = {static_cast<float>(instances.size()), 0, 0, 0};
    }
    return slotCountPoolBase_ + slotCountPoolUsed_;
}

}  // namespace vantrel
