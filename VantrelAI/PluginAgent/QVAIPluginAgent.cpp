/*
 * Carries a plug-in's request from the calling thread to a result or an error delivered on the
 * main queue. Each entry point packs its arguments into a request and hands startRun a body;
 * startRun builds the run's services on the main queue, runs the body on a detached thread and
 * posts the outcome back. Failures travel as exceptions until startRun catches them and
 * pluginAgentError turns them into values. newestRun and passFactory have no lock and rely on
 * staying on the main thread.
 */
#include "VantrelAI/PluginAgent/QVAIPluginAgent.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/PluginAgent/AgentProcessPasses.hpp"
#include "VantrelAI/PluginAgent/SkorraTargetedEdit.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Requests/AIStructuredCall.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"
#include "VantrelAI/State/AIDraftState.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <thread>

namespace vantrel {

using namespace AIPluginAgent;

namespace {

// Main thread only.
std::uint64_t newestRun = 0;
AIPluginAgentEntry::PassFactory passFactory;

using RunBody = std::function<AIPluginResult(const AgentRunServices&)>;

// Starts one run: on the main queue it takes the request's context and a serial number, then the
// run's blocking steps go to a thread of their own, so the main thread keeps pumping while the
// model works. State writes and the completion hop back to the main queue.
void startRun(RunBody body, AIPluginCompletion completion) {
    // startRun returns before this block runs, so the closure has to own both callables; it is
    // mutable so that they can be moved on into the thread below.
    DispatchQueue::main().async([body = std::move(body), completion = std::move(completion)]() mutable {
        const std::uint64_t serial = ++newestRun;
        const AIRequestContext context = AIRequestContext::current();
        AgentRunServices services;
        services.model = structuredModelCall(context);
        // The factory is read when this block runs, so one set between the entry call and the
        // block still applies to the run.
        services.passes = passFactory ? passFactory(services.model, context) : processPasses(services.model, context);
        services.localAnswer.runner = LocalLLM::runner();
        services.localAnswer.modelID = context.selectedModelID.value_or("");
        services.localAnswer.showPendingAnswer = [serial](std::optional<std::string> text) {
            DispatchQueue::main().async([serial, text = std::move(text)]() mutable {
                // The test is made when the block runs, not when it is queued: if run 1 posts a
                // text and run 2 starts before that block's turn, newestRun is 2 and run 1's text
                // is dropped.
                if (serial == newestRun) AIDraftState::shared().pendingAnswer.set(std::move(text));
            });
        };
        services.showStatus = [serial](const std::string& text) {
            DispatchQueue::main().async([serial, text] {
                if (serial == newestRun) AIDraftState::shared().routingStatus.set(text);
            });
        };

        // Nothing joins this thread, so its closure owns all that the run needs. It must be
        // detached, because destroying a joinable std::thread terminates the process.
        std::thread([services = std::move(services), body = std::move(body), completion = std::move(completion)] {
            std::optional<AIPluginResult> result;
            std::optional<AIPluginAgentError> error;
            // An exception that leaves a thread's function terminates the process, so whatever the
            // body throws becomes a value before the hop to the main queue.
            try {
                result = body(services);
            } catch (...) {
                error = pluginAgentError(std::current_exception());
            }
            DispatchQueue::main().async([completion, result = std::move(result), error = std::move(error)] {
                // Just one of the two is set. Unlike the state writes, this call has no serial
                // check: a run that has been overtaken still reports to its own completion.
                completion(result, error);
            });
        }).detach();
    });
}

// The fields every entry point fills the same way.
AgentRunRequest commonRequest(std::string prompt, std::string productContext, std::string laneSchemaText,
                              std::string currentTimelineJSON, double clipDurationSeconds,
                              std::string currentInspectorMode) {
    AgentRunRequest request;
    request.prompt = std::move(prompt);
    request.productContext = std::move(productContext);
    request.laneSchemaText = std::move(laneSchemaText);
    request.currentTimelineJSON = std::move(currentTimelineJSON);
    request.clipDurationSeconds = clipDurationSeconds;
    request.currentInspectorMode = std::move(currentInspectorMode);
    return request;
}

// Runs the agent's orchestration on a request.
void startRequest(AgentRunRequest request, AIPluginCompletion completion) {
    startRun([request = std::move(request)](const AgentRunServices& services) { return runAsync(services, request); },
             std::move(completion));
}

}  // namespace

// Rethrows the exception so that the catch clauses can sort it by type. Their order matters:
// nlohmann's exception derives from std::exception, so the general clause must come after it, or
// JSON errors would lose their own domain and code. what() is copied into the message, so the
// value outlives the exception.
AIPluginAgentError pluginAgentError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AITransformError& failure) {
        return {"VantrelAI.AITransformError", static_cast<std::int64_t>(failure.kind()), failure.what()};
    } catch (const AIStructuredCall::Error& failure) {
        return {"VantrelAI.AIStructuredCall.Error", 0, failure.what()};
    } catch (const ReplyError& failure) {
        return {"VantrelAI.AIPluginAgent.ReplyError", static_cast<std::int64_t>(failure.kind()), failure.what()};
    } catch (const nlohmann::json::exception& failure) {
        // The library's own number becomes the code; a syntax error in a model reply, for example,
        // arrives as 101.
        return {"VantrelAI.JSONError", failure.id, failure.what()};
    } catch (const std::exception& failure) {
        return {"VantrelAI.Error", 1, failure.what()};
    } catch (...) {
        return {"VantrelAI.Error", 1, "Unknown error"};
    }
}

void AIPluginAgentEntry::setPassFactory(PassFactory factory) { passFactory = std::move(factory); }

void AIPluginAgentEntry::run(std::string prompt, std::string productContext, std::string laneSchemaText,
                             std::string currentTimelineJSON, double clipDurationSeconds,
                             std::string currentInspectorMode, bool supportsLayerCreation,
                             AIPluginCompletion completion) {
    AgentRunRequest request = commonRequest(std::move(prompt), std::move(productContext), std::move(laneSchemaText),
                                            std::move(currentTimelineJSON), clipDurationSeconds,
                                            std::move(currentInspectorMode));
    request.supportsCreate = supportsLayerCreation;
    startRequest(std::move(request), std::move(completion));
}

void AIPluginAgentEntry::runGenerator(std::string prompt, std::string productContext, std::string laneSchemaText,
                                      std::string currentTimelineJSON, double clipDurationSeconds,
                                      std::string currentInspectorMode, std::string typeCatalog,
                                      std::int64_t maxColors, AIPluginCompletion completion) {
    AgentRunRequest request = commonRequest(std::move(prompt), std::move(productContext), std::move(laneSchemaText),
                                            std::move(currentTimelineJSON), clipDurationSeconds,
                                            std::move(currentInspectorMode));
    request.generatorTypeCatalog = std::move(typeCatalog);
    request.generatorMaxColors = maxColors;
    startRequest(std::move(request), std::move(completion));
}

void AIPluginAgentEntry::runCodeAuthoring(std::string prompt, std::string productContext, std::string laneSchemaText,
                                          std::string currentTimelineJSON, double clipDurationSeconds,
                                          std::string currentInspectorMode, std::string currentShaderSource,
                                          std::string availableSources, AIPluginCompletion completion) {
    AgentRunRequest request = commonRequest(std::move(prompt), std::move(productContext), std::move(laneSchemaText),
                                            std::move(currentTimelineJSON), clipDurationSeconds,
                                            std::move(currentInspectorMode));
    // Of the entry points here, this one alone switches on code and expressions; supportsCreate
    // stays at its default.
    request.supportsCode = true;
    request.currentShaderSource = std::move(currentShaderSource);
    request.supportsExpressions = true;
    request.availableSources = std::move(availableSources);
    startRequest(std::move(request), std::move(completion));
}

void AIPluginAgentEntry::runSkorraTargeted(std::string prompt, std::string productContext,
                                           std::vector<std::string> laneLabels, std::string propertyCatalog,
                                           std::string layerCatalog, double clipDurationSeconds,
                                           bool supportsLayerCreation, AIPluginCompletion completion) {
    // The list fills the fields by position. Several neighbours are plain strings, so reordering
    // the fields of SkorraTargetedRequest could swap texts, such as the two catalogues, without a
    // compile error.
    SkorraTargetedRequest request{std::move(prompt),       std::move(productContext), std::move(laneLabels),
                                  std::move(propertyCatalog), std::move(layerCatalog), clipDurationSeconds,
                                  supportsLayerCreation};
    startRun([request](const AgentRunServices& services) { return runSkorraTargetedFlow(services, request); },
             std::move(completion));
}

// Classifies the prompt, then leaves by one of four ways: an answer from the docs, a drawing, a
// clarifying answer or the edit. A pass is checked only on the way that needs it, so a factory
// without one of them fails only when a prompt calls for it.
AIPluginResult AIPluginAgent::runSkorraTargetedFlow(const AgentRunServices& services,
                                                    const SkorraTargetedRequest& request) {
    if (services.showStatus) services.showStatus(localisedStatus("Reading prompt"));
    Classification classification = classify(services.model, request.prompt, request.productContext,
                                              request.laneLabels, {request.supportsLayerCreation, false, false});
    if (classification.kind == "answer") {
        // Under startRun this error reaches the completion as VantrelAI.Error with code 1, through
        // the std::exception clause of pluginAgentError.
        if (!services.passes.renderDocs) throw std::logic_error("agent pass not provided: docs");
        std::string docs = services.passes.renderDocs(request.prompt);
        return AIPluginResult::answer(
            answerQuestion(services.model, services.localAnswer, request.prompt, request.productContext, docs));
    }
    if (classification.kind == "create") {
        if (services.showStatus) services.showStatus(localisedStatus("Drawing"));
        if (!services.passes.generateLayers) throw std::logic_error("agent pass not provided: layers");
        GeneratedLayers layers = services.passes.generateLayers(request.prompt, request.productContext);
        return AIPluginResult::create(std::move(layers.svg), std::move(layers.animatePrompt));
    }
    if (classification.kind == "vague") return AIPluginResult::answer(vagueAnswer(classification));
    // Reached by "mutation" and also by any kind not matched above, since parseClassification
    // passes the model's word through unchecked.
    if (services.showStatus) services.showStatus(localisedStatus("Planning edit"));
    // Only the exact word "complex" makes the last field true; any other text counts as simple.
    SkorraEditRequest edit{request.prompt, request.productContext, request.propertyCatalog, request.layerCatalog,
                           request.clipDurationSeconds, classification.complexity == "complex"};
    return AIPluginResult::mutation(resolveSkorraEdit(services.model, edit));
}

}  // namespace vantrel
