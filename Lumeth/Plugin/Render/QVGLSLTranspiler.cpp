/*
 * Turns one GLSL shader section into SPIR-V and Metal source, or into an error log, and hands out
 * the result through a process-wide cache. Both public entry points go through transpile, which
 * looks the text up by a key, builds on a miss with the cache lock released, then stores the
 * result and evicts the oldest entries. A build shims and wraps the section, compiles it, checks
 * its private memory, translates the SPIR-V, and records the binding numbers and a digest. The log
 * readers at the end turn a compiler log back into a message and a line of the user's own text,
 * using the line offset stored during the build.
 */
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"

#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"
#include "Platform/Crypto/Digest.hpp"
#include "Platform/ShaderCompiler/SPIRVStorage.hpp"
#include "Platform/ShaderCompiler/ShaderCompiler.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

namespace vantrel {

namespace {

// Counts entries of both pass kinds and all output variants together, since they share one map.
constexpr std::size_t kCacheCapacity = 64;

// The lock guards both containers, which must hold the same keys. Each map entry keeps an iterator
// to its key in the list, so a hit can move that key without a search; list iterators stay valid
// when nodes are spliced or others are erased.
struct TranspileCache {
    std::mutex lock;
    std::unordered_map<std::string, std::pair<std::shared_ptr<const QVGLSLTranspileResult>, std::list<std::string>::iterator>>
        entries;
    std::list<std::string> recency;  // oldest first
};

// The instance is created on first use, and the language makes that creation safe when several
// threads arrive at once.
TranspileCache& cache() {
    static TranspileCache instance;
    return instance;
}

// One compilation at a time in the process: the compilers keep process-wide state.
std::mutex& compileLock() {
    static std::mutex lock;
    return lock;
}

// Four vertices drawn as a triangle strip cover clip space from -1 to 1, so vid must stay within 0
// to 3. The function name has to match the result's default vertexName_. The text is appended
// after tidyMSL has run, so that pass does not touch it.
const char* kVertexFunction =
    "\n"
    "struct QVVsOut { float4 position [[position]]; };\n"
    "vertex QVVsOut qvVertex(uint vid [[vertex_id]]) {\n"
    "  float2 corners[4] = { float2(-1.0, -1.0), float2(-1.0, 1.0), float2(1.0, -1.0), float2(1.0, 1.0) };\n"
    "  QVVsOut o; o.position = float4(corners[vid], 0.0, 1.0); return o;\n"
    "}\n";

std::string_view trimmedBlanks(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// Locals that the translator declares without a value start at zero; struct members stay as
// they are.
std::string tidyMSL(const std::string& msl) {
    // Groups are indent, type, vector size and name, so "    float2 uv;" becomes "    float2 uv =
    // {};". Matrices such as float4x4, arrays and declarations that already have a value do not
    // match.
    static const RegularExpression local(R"(^(\s+)(bool|u?char|u?short|u?int|float|half)([234])?\s+(\w+);\s*$)");
    std::vector<bool> braces;  // true for a struct's brace
    // Carries over from a line that begins with struct to the next opening brace, so a brace on
    // the following line still counts as the struct's.
    bool pendingStruct = false;
    std::string out;
    std::size_t start = 0;
    bool first = true;
    // The bound is inclusive so that text ending in a line feed yields one last empty line, which
    // puts that final line feed back into the output.
    while (start <= msl.size()) {
        const std::size_t end = msl.find('\n', start);
        std::string line = msl.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string_view trimmed = trimmedBlanks(line);
        // This looks at the braces opened by earlier lines only, so the top entry is the innermost
        // scope the line starts in. Lines at file scope or directly inside a struct are left
        // alone, because an initialiser is meant for locals.
        if (!braces.empty() && !braces.back()) {
            const std::u16string wide = utf16FromUTF8(line);
            if (local.firstMatch(wide)) line = utf8FromUTF16(local.replacingMatches(wide, u"$1$2$3 $4 = {};"));
        }
        if (trimmed.starts_with("struct")) pendingStruct = true;
        for (char c : trimmed) {
            if (c == '{') {
                braces.push_back(pendingStruct);
                pendingStruct = false;
            } else if (c == '}' && !braces.empty()) {
                braces.pop_back();
            }
        }
        if (!first) out += '\n';
        out += line;
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string hexDigest16(const std::string& text) {
    const SHA256DigestBytes digest = sha256Digest(text);
    std::string hex;
    char buffer[3];
    for (std::size_t i = 0; i < 16; ++i) {
        // Two digits with a leading zero, so byte 10 gives "0a" and the text is 32 characters long
        // whatever the digest; the buffer's third char holds the terminator.
        std::snprintf(buffer, sizeof buffer, "%02x", digest[i]);
        hex += buffer;
    }
    return hex;
}

// Accepts exactly one digit after the prefix, so count may be at most 10. With "iChannel" and 4,
// "iChannel2" gives 2, while "iChannel4" and "iChannel12" give nothing.
std::optional<int> indexAfterPrefix(const std::string& name, std::string_view prefix, int count) {
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix)) return std::nullopt;
    const char digit = name.back();
    if (digit < '0' || digit >= '0' + count) return std::nullopt;
    return digit - '0';
}

// The binding number of every named variable of a SPIR-V module. The module is what the GPU layer
// runs, and the layer binds texture and sampler index N to binding N, so these numbers, not the
// Metal translator's own numbering, are the indices the draw must use.
std::unordered_map<std::string, std::uint32_t> bindingsByName(const std::vector<std::uint32_t>& words) {
    constexpr std::uint32_t kOpName = 5;
    constexpr std::uint32_t kOpDecorate = 71;
    constexpr std::uint32_t kDecorationBinding = 33;
    constexpr std::size_t kHeaderWords = 5;
    std::unordered_map<std::uint32_t, std::string> names;
    std::unordered_map<std::uint32_t, std::uint32_t> bindings;
    for (std::size_t at = kHeaderWords; at < words.size();) {
        // An instruction's first word holds its length in words in the upper half and its opcode
        // in the lower half: 0x00040047 is four words long with opcode 71, a decoration.
        const std::uint32_t count = words[at] >> 16;
        const std::uint32_t opcode = words[at] & 0xffff;
        // A zero length would keep the loop on the same word for good, and a length past the end
        // would read outside the module; either one ends the walk with what was gathered so far.
        if (count == 0 || at + count > words.size()) break;
        if (opcode == kOpName && count >= 3) {
            // A nul-terminated UTF-8 literal packed four bytes to a word, lowest byte first.
            std::string name;
            for (std::size_t w = at + 2; w < at + count; ++w) {
                for (int shift = 0; shift < 32; shift += 8) {
                    const char c = static_cast<char>((words[w] >> shift) & 0xff);
                    if (c == '\0') {
                        // Ends the outer loop too: the break leaves only the byte loop, and the
                        // word index is now past the instruction.
                        w = at + count;
                        break;
                    }
                    name += c;
                }
            }
            names[words[at + 1]] = std::move(name);
        } else if (opcode == kOpDecorate && count >= 4 && words[at + 2] == kDecorationBinding) {
            bindings[words[at + 1]] = words[at + 3];
        }
        at += count;
    }
    std::unordered_map<std::string, std::uint32_t> out;
    // Names and bindings are joined by id only after the whole walk, so the result does not depend
    // on which instruction came first. A bound id without a name is dropped, since callers look up
    // by name.
    for (const auto& [id, binding] : bindings) {
        if (auto name = names.find(id); name != names.end() && !name->second.empty()) out[name->second] = binding;
    }
    return out;
}

// The text with every comment character blanked (line feeds kept), so a scan for code does not
// find what a comment mentions.
std::string withoutComments(std::string_view text) {
    // Characters are replaced one for one, so offsets and line numbers found in the copy also hold
    // for the original text.
    std::string scan(text);
    for (std::size_t i = 0; i + 1 < scan.size();) {
        if (scan[i] == '/' && scan[i + 1] == '/') {
            while (i < scan.size() && scan[i] != '\n') scan[i++] = ' ';
        } else if (scan[i] == '/' && scan[i + 1] == '*') {
            const std::size_t close = scan.find("*/", i + 2);
            const std::size_t stop = close == std::string::npos ? scan.size() : close + 2;
            for (; i < stop; ++i) {
                if (scan[i] != '\n') scan[i] = ' ';
            }
        } else {
            ++i;
        }
    }
    return scan;
}

// The 1-based line of `glsl` where `name` first stands as a word outside comments (a variable's
// declaration comes before its uses); 0 when it does not.
std::int64_t firstLineNaming(const std::string& glsl, const std::string& name) {
    if (name.empty()) return 0;
    const std::string code = withoutComments(glsl);
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A hit inside a longer word is passed over: looking for "buf" skips "buf2" and "mybuf" and
    // goes on from the next character.
    for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !isWord(code[at - 1])) && (end == code.size() || !isWord(code[end]))) {
            return 1 + static_cast<std::int64_t>(std::count(code.begin(), code.begin() + static_cast<long>(at), '\n'));
        }
    }
    return 0;
}

// A compiler-style error line when the pass keeps more private memory in arrays than a section may:
// it names the largest one (what the user can shrink) at its declaration. Scalars and vectors are
// left out; they are what the compiler's own temporaries and the wrapper's helpers are made of.
std::optional<std::string> privateStorageError(const std::vector<std::uint32_t>& words, const std::string& glsl) {
    std::uint64_t total = 0;
    // Points into the variables vector below, which must therefore stay unchanged until the
    // message is built.
    const SPIRVLocalVariable* largest = nullptr;
    const std::vector<SPIRVLocalVariable> variables = spirvLocalVariables(words);
    for (const SPIRVLocalVariable& variable : variables) {
        if (!variable.holdsArray) continue;
        // The sum is capped at the saturation value, which the message below reports as "more than
        // 4 EB" instead of a number.
        total = std::min(total + variable.sizeBytes, kSPIRVSizeSaturated);
        if (!largest || variable.sizeBytes > largest->sizeBytes) largest = &variable;
    }
    // Exactly 16384 bytes is still accepted; the error starts at one byte more.
    if (total <= kQVSectionPrivateStorageLimitBytes || !largest) return std::nullopt;
    const std::string name = largest->name.empty() ? std::string("array") : largest->name;
    const std::string limit = std::to_string(kQVSectionPrivateStorageLimitBytes);
    const std::string floats = std::to_string(kQVSectionPrivateStorageLimitBytes / 4);
    const std::string needed =
        total >= kSPIRVSizeSaturated ? std::string("more than 4 EB") : std::to_string(total) + " bytes";
    // Keeps the "ERROR: 0:line: 'token' : text" shape that QVFirstErrorInLog parses. The line
    // counts within the wrapped GLSL, so the wrapper's offset is taken off later, as for the
    // compiler's own messages.
    return "ERROR: 0:" + std::to_string(firstLineNaming(glsl, largest->name)) + ": '" + name +
           "' : the section's arrays need " + needed + " of private memory, and " + limit + " bytes (" +
           floats + " floats) is the limit - make " + name + " smaller or keep the data in a buffer pass\n";
}

}  // namespace

// Fills a fresh result; the only writer of its private fields.
class QVGLSLTranspilerBuild {
public:
    static std::shared_ptr<const QVGLSLTranspileResult> build(std::string_view section, bool isBuffer,
                                                             const QVGLSLOutputVariant* variant);
};

std::uint64_t QVChannelUseBits(std::string_view text) {
    const std::string scan = withoutComments(text);
    std::uint64_t bits = 0;
    for (std::size_t at = scan.find("iChannel"); at != std::string::npos; at = scan.find("iChannel", at + 1)) {
        const std::size_t digit = at + 8;
        // The digit must directly follow the eight letters of "iChannel", so iChannelResolution
        // sets nothing. A text using iChannel0 and iChannel2 gives binary 101, which is 5.
        if (digit < scan.size() && scan[digit] >= '0' && scan[digit] <= '3') bits |= 1u << (scan[digit] - '0');
    }
    return bits;
}

std::shared_ptr<const QVGLSLTranspileResult> QVGLSLTranspilerBuild::build(std::string_view section, bool isBuffer,
                                                                           const QVGLSLOutputVariant* variant) {
    auto result = std::make_shared<QVGLSLTranspileResult>();

    // Tested on the text as the user gave it, because the shims can add a mainImage. The raw GL
    // flag below is set only when the name appears through shimming and the section is not a GL
    // transition.
    const bool hadMainImage = section.find("mainImage") != std::string_view::npos;
    const bool glTransition = QVLooksLikeGLTransition(section);
    const std::string working = QVShimRawGLSL(QVShimGLTransition(section));
    result->shimmedFromRawGL_ = !hadMainImage && !glTransition && working.find("mainImage") != std::string::npos;

    std::uint64_t bits = QVChannelUseBits(working);
    // A transition counts as using channels 0 and 1 even where its text does not name them.
    if (glTransition) bits |= 0b11;
    result->declaredChannelMask_ = QVDeclaredChannelMask(bits, isBuffer);
    // A buffer pass reports no neighbour frames, whatever its text contains.
    result->neighborCount_ = isBuffer ? 0 : static_cast<std::int64_t>(QVNeighborOffsetsForSource(working).size());

    std::int64_t offset = 0;
    const std::string glsl = QVWrapGLSL(working, bits, &offset, isBuffer, variant);
    // Stored before anything can fail, so firstError can map lines back for every kind of error
    // below.
    result->userLineOffset_ = offset;

    // The compiler reads its text up to the first zero byte; a section with one inside would fail
    // as a missing entry point, far from the cause.
    if (const std::size_t nul = glsl.find('\0'); nul != std::string::npos) {
        const auto line = 1 + std::count(glsl.begin(), glsl.begin() + static_cast<long>(nul), '\n');
        result->errorLog_ = "ERROR: 0:" + std::to_string(line) +
                            ": '' : The text holds a NUL character (a zero byte) on this line - delete it\n";
        return result;
    }

    {
        // Held across both the compile and the translation. It is separate from the cache lock, so
        // cache hits do not wait for a running compile.
        std::lock_guard<std::mutex> guard(compileLock());
        SPIRVCompileResult spirv = compileFragmentGLSLToSPIRV(glsl);
        // Checked on the compiled module before translation, so an oversized section produces an
        // error log and no Metal text.
        const std::optional<std::string> storage =
            spirv.succeeded() ? privateStorageError(spirv.words, glsl) : std::nullopt;
        if (!spirv.succeeded()) {
            result->errorLog_ = spirv.errorLog;
        } else if (storage) {
            result->errorLog_ = *storage;
        } else {
            MSLTranslation translation = translateSPIRVToMSL(spirv.words);
            if (!translation.msl) {
                result->errorLog_ = translation.errorLog;
            } else {
                // Without a reported entry name the result keeps its default, "main0".
                if (translation.fragmentEntryName && !translation.fragmentEntryName->empty()) {
                    result->fragmentName_ = *translation.fragmentEntryName;
                }
                const auto bindings = bindingsByName(spirv.words);
                for (const MSLSampledImage& image : translation.sampledImages) {
                    // The translator numbers only the resources the shader really takes; those are
                    // bound, at the binding the SPIR-V gives them.
                    if (!image.textureIndex && !image.samplerIndex) continue;
                    // The translator's own index only tells whether the resource is taken; the
                    // number stored comes from the SPIR-V. A resource with translator index 0 and
                    // binding 3 is recorded as 3, and its texture and sampler get the same number.
                    const auto binding = bindings.find(image.name);
                    if (binding == bindings.end()) continue;
                    const auto texture = image.textureIndex ? std::int64_t{binding->second}
                                                            : QVGLSLTranspileResult::notFound;
                    const auto sampler = image.samplerIndex ? std::int64_t{binding->second}
                                                            : QVGLSLTranspileResult::notFound;
                    // Other resource names match neither prefix and are not recorded.
                    if (const auto channel = indexAfterPrefix(image.name, "iChannel", 4)) {
                        result->setTextureSamplerForChannel(texture, sampler, *channel);
                    } else if (const auto neighbor = indexAfterPrefix(image.name, "iNeighbor", 8)) {
                        result->setTextureSamplerForNeighbor(texture, sampler, *neighbor);
                    }
                }
                // The Metal text and the SPIR-V are set only here, so a failed result has neither.
                // The words are moved last because the binding lookup above still reads them.
                result->msl_ = tidyMSL(*translation.msl) + kVertexFunction;
                result->spirv_ = std::move(spirv.words);
            }
        }
    }

    // Hashes the final text, vertex function included, so a change to that function changes the
    // digest as well.
    if (result->msl_) result->mslDigest_ = hexDigest16(*result->msl_);
    return result;
}

namespace {

std::shared_ptr<const QVGLSLTranspileResult> transpile(std::string_view section, bool isBuffer,
                                                      const QVGLSLOutputVariant* variant) {
    // The letters before the first "|" keep results apart that share the same text: an Image pass
    // without a variant starts "i|", one with display encoding, clipping and flipping but no grain
    // starts "ie-cf|". A new variant field that affects the generated code needs a letter here, or
    // one variant would be served another's result.
    std::string key = isBuffer ? "b" : "i";
    if (variant) {
        key += variant->displayEncoded ? 'e' : 'l';
        key += variant->grain ? 'g' : '-';
        key += variant->clipAlphaAtMostOne ? 'c' : '-';
        key += variant->flipsY ? 'f' : '-';
    }
    key += "|";
    key += section;
    TranspileCache& shared = cache();
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        auto found = shared.entries.find(key);
        if (found != shared.entries.end()) {
            // Moves the key to the newest end without copying it, and the iterator stored in the
            // entry stays valid.
            shared.recency.splice(shared.recency.end(), shared.recency, found->second.second);
            return found->second.first;
        }
    }
    // Runs without the cache lock, so lookups of other texts go on during a slow compile. The
    // price is that two threads may build the same text, hence the second lookup below.
    auto result = QVGLSLTranspilerBuild::build(section, isBuffer, variant);
    std::lock_guard<std::mutex> guard(shared.lock);
    auto found = shared.entries.find(key);
    if (found != shared.entries.end()) {
        // Another thread compiled the same text meanwhile; the later store wins.
        found->second.first = result;
        shared.recency.splice(shared.recency.end(), shared.recency, found->second.second);
    } else {
        // The list gets its copy of the key first, because the map entry needs an iterator to that
        // node; only then is the key moved into the map.
        shared.recency.push_back(key);
        shared.entries.emplace(std::move(key), std::make_pair(result, std::prev(shared.recency.end())));
    }
    while (shared.recency.size() > kCacheCapacity) {
        // The map entry goes first, since the key passed to erase lives in the list node that
        // pop_front destroys. Callers that hold the evicted result keep it alive through their
        // shared pointer.
        shared.entries.erase(shared.recency.front());
        shared.recency.pop_front();
    }
    return result;
}

}  // namespace

std::shared_ptr<const QVGLSLTranspileResult> QVTranspileGLSL(std::string_view section,
                                                             const QVGLSLOutputVariant* variant) {
    return transpile(section, false, variant);
}

std::shared_ptr<const QVGLSLTranspileResult> QVTranspileGLSLBuffer(std::string_view section) {
    // Buffer passes take no output variant, so their keys start with plain "b|".
    return transpile(section, true, nullptr);
}

std::int64_t QVGLSLTranspileResult::textureIndexForChannel(std::int64_t index) const {
    // The range is checked on the signed value; a negative index cast first would become a huge
    // array position.
    return index >= 0 && index < 4 ? channelTextures_[static_cast<std::size_t>(index)] : notFound;
}
std::int64_t QVGLSLTranspileResult::samplerIndexForChannel(std::int64_t index) const {
    return index >= 0 && index < 4 ? channelSamplers_[static_cast<std::size_t>(index)] : notFound;
}
std::int64_t QVGLSLTranspileResult::textureIndexForNeighbor(std::int64_t index) const {
    return index >= 0 && index < 8 ? neighborTextures_[static_cast<std::size_t>(index)] : notFound;
}
std::int64_t QVGLSLTranspileResult::samplerIndexForNeighbor(std::int64_t index) const {
    return index >= 0 && index < 8 ? neighborSamplers_[static_cast<std::size_t>(index)] : notFound;
}

void QVGLSLTranspileResult::setTextureSamplerForChannel(std::int64_t texture, std::int64_t sampler,
                                                        std::int64_t channel) {
    // An out-of-range channel is ignored and both arrays stay as they were.
    if (channel < 0 || channel >= 4) return;
    channelTextures_[static_cast<std::size_t>(channel)] = texture;
    channelSamplers_[static_cast<std::size_t>(channel)] = sampler;
}

void QVGLSLTranspileResult::setTextureSamplerForNeighbor(std::int64_t texture, std::int64_t sampler,
                                                         std::int64_t neighbor) {
    if (neighbor < 0 || neighbor >= 8) return;
    neighborTextures_[static_cast<std::size_t>(neighbor)] = texture;
    neighborSamplers_[static_cast<std::size_t>(neighbor)] = sampler;
}

bool QVGLSLTranspileResult::firstError(std::string* message, std::int64_t* line) const {
    if (!errorLog_) return false;
    return QVFirstErrorInLog(*errorLog_, userLineOffset_, shimmedFromRawGL_, message, line);
}

namespace {

// Gives nothing when the log is empty or holds only blank lines.
std::optional<std::string> firstNonBlankLine(const std::string& log) {
    std::size_t start = 0;
    while (start <= log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::string line = trimWhitespaceAndNewlines(
            std::string_view(log).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!line.empty()) return line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> QVGLSLTranspileResult::firstLogLine() const {
    if (!errorLog_) return std::nullopt;
    // Returns the log's line as written, so a line number in it still counts the wrapper's lines,
    // unlike the one from firstError.
    return firstNonBlankLine(*errorLog_);
}

bool QVFirstErrorInLog(std::string_view logText, std::int64_t userLineOffset, bool shimmedFromRawGL,
                       std::string* message, std::int64_t* line) {
    if (logText.empty()) return false;
    // Captures the line number and the text after it; the source number before them is skipped.
    // Whichever of an error or a warning comes first in the log is taken.
    static const RegularExpression errorLine(R"((?:ERROR|WARNING):\s*\d+:(\d+):\s*(.*))");
    // Splits off a leading quoted token: "'foo' : undeclared identifier" ends up as "foo:
    // undeclared identifier".
    static const RegularExpression quotedToken(R"(^'([^']*)'\s*:\s*(.*)$)");
    const std::u16string log = utf16FromUTF8(logText);
    std::int64_t userLine = 0;
    std::string text;
    if (const auto match = errorLine.firstMatch(log)) {
        const std::string number = utf8FromUTF16(match->group(1));
        // A number too long for 64 bits is no line the user wrote.
        const long long reported = number.size() > 18 ? 0 : std::stoll(number);
        userLine = std::max<std::int64_t>(0, reported - userLineOffset);
        text = trimWhitespaceAndNewlines(utf8FromUTF16(match->group(2)));
        const std::u16string wide = utf16FromUTF8(text);
        if (const auto token = quotedToken.firstMatch(wide)) {
            const std::string quoted = utf8FromUTF16(token->group(1));
            const std::string rest = utf8FromUTF16(token->group(2));
            // An empty token, as in the NUL message written by build, leaves just the text after
            // the colon.
            text = quoted.empty() ? rest : quoted + ": " + rest;
        }
        // The hint is added only for sections that went through the raw GL shim.
        if (shimmedFromRawGL && text.find("undeclared identifier") != std::string::npos) {
            text += kQVRawGLUndeclaredHint;
        }
    } else {
        // A log without a recognised line still counts as an error: its first non-blank line is
        // the message, or an empty string if there is none, and the line stays 0.
        text = firstNonBlankLine(std::string(logText)).value_or("");
    }
    // Either output may be null when the caller does not need it.
    if (message) *message = text;
    if (line) *line = userLine;
    return true;
}

}  // namespace vantrel
