/*
 * Sends each control word to the job registry, the download registry or the download handler. Most
 * branches only fill in the reply and share the send at the end, while "download" and "shutdown"
 * do their own sending and return early.
 */
#include "VantrelAILocal/HelperControl.hpp"

#include "VantrelAILocal/HelperLog.hpp"
#include "VantrelAILocal/ModelDownload.hpp"

namespace vantrel::LocalAIHelperServer {

void handleControl(const HelperRequest& request, JobRegistry::ClientID client, FrameSink& sink,
                   const HelperContext& context) {
    // Dereferenced without a test, so the caller must pass only requests that carry a control
    // word.
    const std::string& control = *request.control;
    HelperResponse reply;
    if (control == "status") {
        // One snapshot, so the model and progress reported belong to the same download.
        const auto download = context.downloads.current();
        reply.activeJobs = context.jobs.count();
        if (download) {
            reply.downloadingModelID = download->modelID;
            reply.downloadProgress = download->progress;
        }
    } else if (control == "cancel") {
        const auto cancelled = context.jobs.cancel(client);
        helperLog().notice("helper: cancel requested (" + std::to_string(cancelled) + " job(s))");
        reply.activeJobs = context.jobs.count();
    } else if (control == "download") {
        handleDownload(request, sink, context);
        return;
    } else if (control == "cancel-download") {
        const bool stopped = context.downloads.cancel();
        // Whether anything was stopped goes only to the log; the reply is the same either way.
        helperLog().notice(std::string("helper: cancel-download (") + (stopped ? "stopped" : "none") + ")");
    } else if (control == "shutdown") {
        helperLog().notice("helper: shutdown requested; exiting");
        reply.done = true;
        // The reply must go out before the exit call, which ends the process.
        sink.send(reply);
        context.exitProcess(0);
        return;
    } else {
        reply.error = "helper: unknown control " + control;
    }
    sink.send(reply);
}

}  // namespace vantrel::LocalAIHelperServer
