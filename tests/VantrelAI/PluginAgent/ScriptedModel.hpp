#pragma once

#include "VantrelAI/PluginAgent/AgentModelCall.hpp"
#include "VantrelAI/Providers/LocalLLMRunner.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::AIPluginAgent {

// A stand-in model for the agent's passes: answers each call with the first recorded reply whose
// schema name matches and whose text occurs in the call's system text, and records every call.
// With `rendezvous` set, a call waits until that many calls are in flight together, which shows
// that the passes really overlap (a guard time turns a missed rendezvous into a failure, not a hang).
class ScriptedModel {
public:
    struct Reply {
        std::string schemaName;
        std::string systemContains;
        std::string text;
    };

    void answer(std::string schemaName, std::string systemContains, std::string text) {
        std::lock_guard lock(mutex_);
        replies_.push_back({std::move(schemaName), std::move(systemContains), std::move(text)});
    }

    void failWith(std::string message) { failure_ = std::move(message); }
    // Calls of these schemas wait for each other.
    void setRendezvous(int callsInFlight, std::vector<std::string> schemaNames) {
        rendezvous_ = callsInFlight;
        rendezvousSchemas_ = std::move(schemaNames);
    }

    AgentModelCall model(AIProvider provider) {
        return AgentModelCall{provider, [this](const AgentCallArguments& arguments) { return respond(arguments); }};
    }

    // The same script behind the real structured call: a local model runner. It sees only the
    // joined system text and the schema text, so the schema name is found from the schema.
    struct LocalRequest {
        std::string modelID;
        std::string system;
        std::string schemaText;
        bool enableThinking;
    };
    void knowSchema(std::string schemaName, nlohmann::json schema) { schemas_.emplace_back(std::move(schemaName), std::move(schema)); }
    std::shared_ptr<LocalLLMRunner> localRunner() { return std::make_shared<Runner>(*this); }
    std::vector<LocalRequest> localRequests() const {
        std::lock_guard lock(mutex_);
        return localRequests_;
    }

    std::vector<AgentCallArguments> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<AgentCallArguments> calls(const std::string& schemaName) const {
        std::vector<AgentCallArguments> matching;
        for (const auto& call : calls())
            if (call.schemaName == schemaName) matching.push_back(call);
        return matching;
    }
    int peakInFlight() const {
        std::lock_guard lock(mutex_);
        return peakInFlight_;
    }
    bool missedRendezvous() const {
        std::lock_guard lock(mutex_);
        return missedRendezvous_;
    }

private:
    class Runner : public LocalLLMRunner {
    public:
        explicit Runner(ScriptedModel& owner) : owner_(owner) {}
        std::string complete(const std::string& modelID, const std::string& system, const std::string& user,
                             const std::optional<std::string>& jsonSchemaJSON, bool enableThinking) override {
            AgentCallArguments arguments;
            arguments.system = system;
            arguments.userMessage = user;
            arguments.enableThinking = enableThinking;
            if (jsonSchemaJSON) {
                arguments.jsonSchema = nlohmann::json::parse(*jsonSchemaJSON);
                for (const auto& [name, schema] : owner_.schemas_)
                    if (schema == arguments.jsonSchema) arguments.schemaName = name;
            }
            {
                std::lock_guard lock(owner_.mutex_);
                owner_.localRequests_.push_back({modelID, system, jsonSchemaJSON.value_or(""), enableThinking});
            }
            return owner_.respond(arguments);
        }

    private:
        ScriptedModel& owner_;
    };

    std::string respond(const AgentCallArguments& arguments) {
        std::unique_lock lock(mutex_);
        calls_.push_back(arguments);
        ++inFlight_;
        peakInFlight_ = std::max(peakInFlight_, inFlight_);
        bool meets = std::find(rendezvousSchemas_.begin(), rendezvousSchemas_.end(), arguments.schemaName) !=
                     rendezvousSchemas_.end();
        if (rendezvous_ > 1 && meets) {
            arrived_.notify_all();
            if (!arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return inFlight_ >= rendezvous_ || passed_; }))
                missedRendezvous_ = true;
            passed_ = true;
            arrived_.notify_all();
        }
        --inFlight_;
        if (inFlight_ == 0) passed_ = false;
        if (!failure_.empty()) throw std::runtime_error(failure_);
        for (const Reply& reply : replies_)
            if (reply.schemaName == arguments.schemaName && arguments.system.find(reply.systemContains) != std::string::npos)
                return reply.text;
        throw std::runtime_error("no scripted reply for " + arguments.schemaName);
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Reply> replies_;
    std::vector<AgentCallArguments> calls_;
    std::vector<std::pair<std::string, nlohmann::json>> schemas_;
    std::vector<LocalRequest> localRequests_;
    std::string failure_;
    int rendezvous_ = 0;
    std::vector<std::string> rendezvousSchemas_;
    int inFlight_ = 0;
    int peakInFlight_ = 0;
    bool passed_ = false;
    bool missedRendezvous_ = false;
};

}  // namespace vantrel::AIPluginAgent
