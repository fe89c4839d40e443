#pragma once

#include "Platform/LM/GenerateParameters.hpp"
#include "Platform/LM/ModelContainer.hpp"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace vantrel {

// One conversation with a loaded model: the instructions open the chat as its system message, each
// reply is generated with the session's parameters, and the exchange so far is kept so a second
// respond() continues the conversation. The chat template is always rendered with thinking off.
//
// A session is used by one thread at a time; different sessions (on one container or several) may
// generate at the same time. Cancellation is checked between tokens and during prompt decoding: a
// stop request ends the generation early, and the reply generated so far is returned as the
// result (no error), so callers treat a shortened reply like any other.
class ChatSession {
public:
    ChatSession(std::shared_ptr<ModelContainer> container, std::string instructions, GenerateParameters parameters);
    ~ChatSession();
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // The whole reply to a user message. Stops at the model's end-of-turn token or after
    // parameters.maxTokens new tokens. Throws LMError (template, promptTooLong, generationFailed).
    std::string respond(const std::string& userText, std::stop_token stop = {});

    // The same reply, handed to `onPiece` on the calling thread as it is generated. Pieces are
    // whole UTF-8 sequences and never empty; their concatenation is what respond() would return.
    // An exception thrown by onPiece ends the generation and propagates unchanged.
    void streamResponse(const std::string& userText, const std::function<void(std::string_view piece)>& onPiece,
                        std::stop_token stop = {});

    // The prompt the model would be given for this user message now (for logs and tests).
    std::string renderedPrompt(const std::string& userText) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
