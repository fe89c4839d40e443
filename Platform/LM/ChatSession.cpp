/*
 * Turns a user message into a reply: it renders the whole conversation to a prompt, tokenises it,
 * sizes a context, decodes the prompt in batches and then samples one token at a time. Token bytes
 * pass through a UTF-8 assembler, so a character split across tokens reaches the callback in one
 * piece. The llama context comes from a shared cache or is made new, and goes back there unless
 * decoding failed. The exchange joins the history only when generation ends without an exception,
 * and the next prompt is rendered from that history.
 */
#include "Platform/LM/ChatSession.hpp"

#include "Platform/Foundation/OpenMPWaitPolicy.hpp"
#include "Platform/LM/ModelContainerImpl.hpp"

#include <llama.h>

#include <algorithm>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// Contexts are sized in steps, so that one cached context serves prompts of similar length.
constexpr int kContextStep = 256;

// Integer division drops the remainder after step - 1 is added: 557 with step 256 gives 812 / 256
// = 3, so 768, while 512 stays 512.
int roundUp(int value, int step) { return (value + step - 1) / step * step; }

// Small models finish a token faster than threads can hand work around; big ones use a few cores
// and leave the rest to the tools.
int threadCount(std::uint64_t modelParameters) {
    if (modelParameters < 100'000'000) {
        return 1;
    }
    // hardware_concurrency() may return 0 when the count is unknown; max() turns that into one
    // thread. 16 cores give 4 threads, 2 cores give 2.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::min(4u, hardware));
}

// The quantised cache stores whole blocks per head; a model whose heads do not fill whole blocks
// keeps 16-bit floats.
ggml_type kvTypeFor(const GenerateParameters& parameters, int headDimension) {
    ggml_type type = GGML_TYPE_F16;
    if (parameters.kvBits == 8) {
        type = GGML_TYPE_Q8_0;
    } else if (parameters.kvBits == 4) {
        type = GGML_TYPE_Q4_0;
    }
    // With blocks of 32 values, a head dimension of 64 can be quantised, while 48 leaves half a
    // block and falls back to 16-bit floats, as does an unknown dimension of 0.
    if (type != GGML_TYPE_F16 && (headDimension <= 0 || headDimension % ggml_blck_size(type) != 0)) {
        return GGML_TYPE_F16;
    }
    return type;
}

// The cache charges a context by this figure when it is returned. It is computed from the shape
// alone, so it is an approximation and not a measurement of allocated memory.
std::int64_t estimateBytes(const ModelContainer::Impl& model, const lm::ContextShape& shape, int vocabSize) {
    const auto kvType = static_cast<ggml_type>(shape.kvType);
    // kvBytesPerToken assumes 2 bytes per value, so other types are scaled against that. Q8_0
    // packs 32 values in 34 bytes, giving 34 / 64 = 0.53 of the 16-bit size.
    const double kvScale = kvType == GGML_TYPE_F16 ? 1.0 : ggml_type_size(kvType) / (2.0 * ggml_blck_size(kvType));
    const auto kvBytes = static_cast<std::int64_t>(static_cast<double>(model.kvBytesPerToken) * shape.contextTokens * kvScale);
    // Output logits for a batch plus the compute buffer, which grows with the batch.
    const std::int64_t logitBytes = static_cast<std::int64_t>(vocabSize) * 4 * 2;
    const std::int64_t computeBytes = static_cast<std::int64_t>(shape.batchTokens) * (vocabSize + 4096) * 4;
    return kvBytes + logitBytes + computeBytes;
}

// Collects the bytes of token pieces and hands on only whole UTF-8 sequences; a byte that cannot
// begin or continue a sequence becomes U+FFFD.
class Utf8Assembler {
public:
    // Appends to what the last call left over and returns the text that is complete now, which may
    // be empty. For the euro sign, E2 82 returns nothing and stays pending; a following AC
    // completes it and all three bytes come out together.
    std::string push(std::string_view bytes) {
        pending_.append(bytes);
        std::string out;
        std::size_t i = 0;
        while (i < pending_.size()) {
            const auto lead = static_cast<unsigned char>(pending_[i]);
            // The high bits of the lead byte give the sequence length. Zero marks a byte that
            // cannot start one: a stray continuation byte (80 to BF) or F8 and above.
            std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
            if (length == 0) {
                out += kReplacement;
                ++i;
                continue;
            }
            if (i + length > pending_.size()) {
                // Possibly completed by the next piece, unless a byte already breaks it.
                if (continuationsValid(i + 1, pending_.size())) {
                    break;
                }
                // Only the lead byte is replaced, and scanning resumes at the next byte. E2
                // followed by 41 therefore gives U+FFFD and then the letter A, so the valid
                // character is kept.
                out += kReplacement;
                ++i;
                continue;
            }
            if (!continuationsValid(i + 1, i + length)) {
                out += kReplacement;
                ++i;
                continue;
            }
            out.append(pending_, i, length);
            i += length;
        }
        // What remains is an unfinished sequence of at most three bytes, so the buffer does not
        // grow over a long reply.
        pending_.erase(0, i);
        return out;
    }

    // Call once after the last push. A sequence that never got its remaining bytes becomes a
    // single U+FFFD, however many of its bytes had arrived.
    std::string finish() {
        std::string out;
        if (!pending_.empty()) {
            out = kReplacement;
            pending_.clear();
        }
        return out;
    }

private:
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";

    bool continuationsValid(std::size_t from, std::size_t to) const {
        for (std::size_t j = from; j < to; ++j) {
            if ((static_cast<unsigned char>(pending_[j]) & 0xC0) != 0x80) {
                return false;
            }
        }
        return true;
    }

    // Bytes received but not yet returned; between calls it is empty or starts with a lead byte.
    std::string pending_;
};

struct SamplerDeleter {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

// The chain applies its samplers in the order they are added and owns them, so freeing the chain
// frees them all.
std::unique_ptr<llama_sampler, SamplerDeleter> makeSampler(const GenerateParameters& p) {
    std::unique_ptr<llama_sampler, SamplerDeleter> chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    if (p.repetitionPenalty || p.presencePenalty || p.frequencyPenalty) {
        // Only penalties that are set widen the shared window: a repetition size of 20 and a
        // presence size of 64 give 64. Unset penalties get their neutral value below, 1 for
        // repetition and 0 for the other two.
        int window = 0;
        if (p.repetitionPenalty) {
            window = std::max(window, p.repetitionContextSize);
        }
        if (p.presencePenalty) {
            window = std::max(window, p.presenceContextSize);
        }
        if (p.frequencyPenalty) {
            window = std::max(window, p.frequencyContextSize);
        }
        llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(window, p.repetitionPenalty.value_or(1.0f),
                                                                          p.frequencyPenalty.value_or(0.0f),
                                                                          p.presencePenalty.value_or(0.0f)));
    }
    // Greedy choice makes the filters, temperature and seed irrelevant, so the chain ends here.
    // Penalties added above still apply, and the later division by temperature never sees zero.
    if (p.temperature <= 0.0f) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_greedy());
        return chain;
    }
    if (p.topK > 0) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(p.topK));
    }
    if (p.topP < 1.0f) {
        // The final 1 is the fewest candidates to keep, so even a very small topP leaves something
        // to draw from.
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(p.topP, 1));
    }
    if (p.minP > 0.0f) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_min_p(p.minP, 1));
    }
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(p.temperature));
    const std::uint32_t seed = p.seed ? *p.seed : std::random_device{}();
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(seed));
    return chain;
}

// llama.cpp polls this during decoding; returning true makes llama_decode give up with result 2.
// The pointer must refer to a live stop token for as long as the callback is installed.
bool abortWhenStopped(void* data) { return static_cast<std::stop_token*>(data)->stop_requested(); }

LMError generationError(const std::string& detail) {
    return LMError(LMError::Kind::generationFailed, "The local model failed while writing its answer. Try again.",
                   detail);
}

// A context borrowed from the buffer cache (or made for this generation) and handed back after it.
class BorrowedContext {
public:
    // Tries the cache first. On a hit shape_ is overwritten with the cached context's own shape,
    // which may differ from the requested one, so the context is later filed and charged under its
    // real size.
    BorrowedContext(const ModelContainer::Impl& model, const lm::ContextShape& shape, int vocabSize)
        : model_(model), shape_(shape), vocabSize_(vocabSize) {
        context_ = lm::takeCachedContext(model, shape, shape_);
        if (context_ != nullptr) {
            // A cached context still holds the tokens of its last generation, perhaps from another
            // conversation, and must be emptied before the new prompt is decoded from the start.
            llama_memory_clear(llama_get_memory(context_), true);
            return;
        }
        llama_context_params params = llama_context_default_params();
        params.n_ctx = static_cast<std::uint32_t>(shape.contextTokens);
        params.n_batch = static_cast<std::uint32_t>(shape.batchTokens);
        // The physical batch equals the logical one, so each decode call handles its batch in one
        // pass.
        params.n_ubatch = static_cast<std::uint32_t>(shape.batchTokens);
        params.n_seq_max = 1;
        params.n_threads = threadCount(llama_model_n_params(model.model));
        params.n_threads_batch = params.n_threads;
        params.type_k = static_cast<ggml_type>(shape.kvType);
        params.type_v = static_cast<ggml_type>(shape.kvType);
        params.no_perf = true;
        context_ = llama_init_from_model(model.model, params);
        if (context_ == nullptr) {
            // Throwing here means the destructor does not run, so it can rely on context_ being
            // non-null.
            throw generationError("context creation failed for " + std::to_string(shape.contextTokens) + " tokens");
        }
    }
    ~BorrowedContext() {
        // The callback data points at the stop token of the finished generation. A context waiting
        // in the cache would outlive it, so the callback is removed first.
        llama_set_abort_callback(context_, nullptr, nullptr);
        // Contexts of stopped generations, or of ones ended by an exception from onPiece, are
        // still healthy and return to the cache.
        if (healthy_) {
            lm::returnContext(model_, context_, shape_, estimateBytes(model_, shape_, vocabSize_));
        } else {
            llama_free(context_);
        }
    }
    BorrowedContext(const BorrowedContext&) = delete;
    BorrowedContext& operator=(const BorrowedContext&) = delete;

    llama_context* get() const { return context_; }
    int contextTokens() const { return static_cast<int>(llama_n_ctx(context_)); }
    // A context whose decoding failed is not trusted again.
    void markBroken() { healthy_ = false; }

private:
    // The model must outlive this object; the session's shared pointer to the container ensures
    // that during a generation.
    const ModelContainer::Impl& model_;
    lm::ContextShape shape_;
    int vocabSize_;
    llama_context* context_ = nullptr;
    // Cleared by markBroken() before a decoding error is thrown, so that unwinding frees the
    // context instead of caching it.
    bool healthy_ = true;
};

}  // namespace

struct ChatSession::Impl {
    std::shared_ptr<ModelContainer> container;
    GenerateParameters parameters;
    std::vector<ChatMessage> history;
};

ChatSession::ChatSession(std::shared_ptr<ModelContainer> container, std::string instructions,
                         GenerateParameters parameters)
    : impl_(std::make_unique<Impl>()) {
    impl_->container = std::move(container);
    impl_->parameters = parameters;
    // Empty instructions add no system message, so the conversation then opens with the first user
    // message.
    if (!instructions.empty()) {
        impl_->history.push_back({ChatMessage::Role::system, std::move(instructions)});
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
ChatSession::~ChatSession() = default;

std::string ChatSession::renderedPrompt(const std::string& userText) const {
    // Works on a copy, so asking for a prompt does not add the message to the conversation.
    auto messages = impl_->history;
    messages.push_back({ChatMessage::Role::user, userText});
    return impl_->container->renderPrompt(messages);
}

std::string ChatSession::respond(const std::string& userText, std::stop_token stop) {
    std::string reply;
    streamResponse(userText, [&](std::string_view piece) { reply.append(piece); }, stop);
    return reply;
}

void ChatSession::streamResponse(const std::string& userText, const std::function<void(std::string_view piece)>& onPiece,
                                 std::stop_token stop) {
    const std::string prompt = renderedPrompt(userText);
    const ModelContainer::Impl& model = *impl_->container->impl_;
    const GenerateParameters& p = impl_->parameters;
    const llama_vocab* vocab = llama_model_get_vocab(model.model);
    const int vocabSize = llama_vocab_n_tokens(vocab);

    // The rendered prompt already holds the template's special tokens as text.
    int count = -llama_tokenize(vocab, prompt.data(), static_cast<std::int32_t>(prompt.size()), nullptr, 0, true, true);
    // The sizing call above has no output buffer and so returns the needed token count negated;
    // flipping the sign gives the count. max() keeps a failed call from requesting a huge vector.
    std::vector<llama_token> tokens(static_cast<std::size_t>(std::max(count, 0)));
    if (count <= 0 || llama_tokenize(vocab, prompt.data(), static_cast<std::int32_t>(prompt.size()), tokens.data(),
                                     count, true, true) != count) {
        throw generationError("prompt tokenisation failed");
    }
    const int maxTokens = std::max(p.maxTokens, 0);
    // When the trained length is unknown, the cap becomes exactly what this request needs.
    const int trained = model.trainedContextLength > 0 ? model.trainedContextLength : count + maxTokens + 1;
    int contextTokens = p.maxKVSize ? std::min(*p.maxKVSize, trained)
                                    : std::min(roundUp(count + maxTokens + 1, kContextStep), trained);
    // At least one position must remain after the prompt. 300 prompt tokens and 256 new ones need
    // 557, rounded up to 768; a model trained for 2048 allows that, but one trained for 256 is
    // refused here.
    if (count >= contextTokens) {
        throw LMError(LMError::Kind::promptTooLong, "The request is too long for the local model. Shorten it and try again.",
                      std::to_string(count) + " prompt tokens, context " + std::to_string(contextTokens));
    }
    // The check above guarantees contextTokens is larger than count, hence at least 2, so the
    // clamp bounds are in order. A step size of 0 or less becomes 1.
    const int batchTokens = std::clamp(p.prefillStepSize, 1, contextTokens);
    const lm::ContextShape shape{contextTokens, batchTokens, static_cast<int>(kvTypeFor(p, model.headDimension))};

    auto& history = impl_->history;
    std::string reply;
    {
        // This block bounds the loan: the context goes back to the cache, or is freed, before the
        // history is updated.
        BorrowedContext context(model, shape, vocabSize);
        llama_set_abort_callback(context.get(), abortWhenStopped, &stop);
        const int threads = engineThreadsNow(threadCount(llama_model_n_params(model.model)));
        // A cached context keeps the thread count of its previous use, so it is set anew for every
        // generation.
        llama_set_n_threads(context.get(), threads, threads);
        const EngineComputation computing(threads);
        // Publishes the stop token to the log callback on this thread, so that errors caused by a
        // requested stop are not logged. The destructor clears the pointer on every exit,
        // including exceptions, before the token goes away.
        struct ActiveStop {
            explicit ActiveStop(const std::stop_token* stop) { lm::activeStop = stop; }
            ~ActiveStop() { lm::activeStop = nullptr; }
        } activeStop(&stop);
        auto sampler = makeSampler(p);

        bool stopped = false;
        // The whole history is decoded again each turn, since the context starts empty. 1100
        // tokens with batches of 512 go in as 512, 512 and 76.
        for (int start = 0; start < count && !stopped; start += batchTokens) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            const int length = std::min(batchTokens, count - start);
            const int result = llama_decode(context.get(), llama_batch_get_one(tokens.data() + start, length));
            if (result == 2) {
                stopped = true;  // aborted by the stop token
            } else if (result != 0) {
                context.markBroken();
                throw generationError("prompt decoding failed (" + std::to_string(result) + ")");
            }
        }

        Utf8Assembler assembler;
        // Counts the tokens decoded into the context so far, which is also the position of the
        // next one.
        int position = count;
        const int usableContext = context.contextTokens();
        for (int generated = 0; generated < maxTokens && !stopped; ++generated) {
            if (stop.stop_requested()) {
                break;
            }
            // Index -1 reads the logits of the last decoded token, so a successful decode must
            // come before each sample. Sampling also records the token in the chain, where the
            // penalties find it.
            llama_token token = llama_sampler_sample(sampler.get(), context.get(), -1);
            // The end token is neither decoded nor added to the reply.
            if (llama_vocab_is_eog(vocab, token)) {
                break;
            }
            char buffer[256];
            // The last argument, false, keeps the text of control tokens out of the reply.
            const int length = llama_token_to_piece(vocab, token, buffer, sizeof(buffer), 0, false);
            if (length > 0) {
                const std::string piece = assembler.push(std::string_view(buffer, static_cast<std::size_t>(length)));
                if (!piece.empty()) {
                    reply += piece;
                    onPiece(piece);
                }
            }
            // The token just emitted is decoded only if another can follow. With 512 usable
            // positions and position at 512, decoding would need a 513th, so the reply ends with
            // this token already delivered.
            if (generated + 1 >= maxTokens || position + 1 > usableContext) {
                break;
            }
            const int result = llama_decode(context.get(), llama_batch_get_one(&token, 1));
            // A stop during decoding keeps the text produced so far and leaves the context
            // reusable.
            if (result == 2) {
                break;
            }
            if (result != 0) {
                context.markBroken();
                throw generationError("token decoding failed (" + std::to_string(result) + ")");
            }
            ++position;
        }
        // Reached after a stop as well as a normal end, so a cut-off character still shows up in
        // the reply.
        const std::string rest = assembler.finish();
        if (!rest.empty()) {
            reply += rest;
            onPiece(rest);
        }
    }
    // An exception from decoding or onPiece skips these lines, leaving the history as it was
    // before the call. A stopped turn is recorded with whatever reply exists, even an empty one.
    history.push_back({ChatMessage::Role::user, userText});
    history.push_back({ChatMessage::Role::assistant, reply});
}

}  // namespace vantrel
