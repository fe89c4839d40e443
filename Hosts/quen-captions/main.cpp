// quen-captions: the caption tool without a window. Drops an FCPXML project on the tool model,
// transcribes its dialogue and writes the SRT and FCPXML exports.

#include <iostream>

#include "Hosts/CaptionHost/HeadlessCaptionHost.hpp"
#include "Platform/Foundation/TerminationRequest.hpp"

int main(int argc, char** argv) {
    using namespace vantrel;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::cout << captionHostUsage();
        return int(arguments.empty() ? CaptionExitStatus::usage : CaptionExitStatus::done);
    }
    // Long enough for a stopped run to end its work and remove its files; a second signal ends it at once.
    TerminationRequest::install(std::chrono::seconds(15));
    try {
        const auto parsed = captionHostArgumentsFrom(arguments);
        if (parsed.stateFolder) {
            useStateFolder(*parsed.stateFolder);
        }
        const auto result = runCaptionJob(parsed.job, std::cout);
        std::cout << "quen-captions: " << result.transcribedWords << " word(s) from " << result.clipCount
                  << " clip(s) of \"" << result.projectName << "\""
                  << (result.usedStandInModel ? " (stand-in model: random words)" : "") << "\n";
        for (const auto& output : result.outputs) {
            std::cout << "quen-captions: output " << output.string() << "\n";
        }
        if (!result.failedClips.empty()) {
            std::cerr << "quen-captions: " << result.failedClips.size()
                      << " of the chosen clips could not be transcribed, and are not in the exports:\n";
            for (const auto& failed : result.failedClips) {
                std::cerr << "  " << failed << "\n";
            }
            return int(CaptionExitStatus::partlyDone);
        }
        return int(CaptionExitStatus::done);
    } catch (const CaptionHostError& e) {
        if (e.kind() == CaptionHostError::Kind::interrupted) {
            // The caller learns from the status that its signal ended the run.
            std::cout.flush();
            TerminationRequest::endBy(*TerminationRequest::signalNumber());
        }
        std::cerr << "quen-captions: " << e.what() << "\n";
        if (e.kind() == CaptionHostError::Kind::badArguments) {
            std::cerr << captionHostUsage();
            return int(CaptionExitStatus::usage);
        }
        if (e.kind() == CaptionHostError::Kind::choiceNeeded) {
            return int(CaptionExitStatus::usage);
        }
        if (e.kind() == CaptionHostError::Kind::nothingHeard) {
            return int(CaptionExitStatus::nothingHeard);
        }
    } catch (const std::exception& e) {
        std::cerr << "quen-captions: " << e.what() << "\n";
    }
    return int(CaptionExitStatus::failed);
}
