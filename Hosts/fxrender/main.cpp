// fxrender: renders an effect plug-in headlessly into PNG frames.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/FxHost/FxRenderJob.hpp"
#include "Platform/GPU/GPUError.hpp"

// Turns the arguments into a job, runs it, and prints either the parameter list as JSON or a
// one-line summary. The list goes to standard output while the summary and errors go to standard
// error, so a program reading the list sees nothing else. Requested help and a finished run end
// with 0, and an empty command line with 2. A caught exception prints its message and falls
// through to the last return, which gives 1.
int main(int argc, char** argv) {
    using namespace vantrel;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::cout << fxRenderUsage();
        return arguments.empty() ? 2 : 0;
    }
    try {
        const auto job = fxRenderJobFromArguments(arguments);
        const auto report = fxRunRenderJob(job);
        if (job.listParameters) {
            std::cout << report.parameterList.dump(2) << "\n";
            return 0;
        }
        // A report of zero seconds would divide by zero, so its rate is given as 0. For 48 frames
        // in 2 s it is 24.00.
        const double fps = report.seconds > 0 ? report.framesRendered / report.seconds : 0;
        std::string writtenTo;
        if (!report.written.empty()) {
            // A bare file name has no parent: the frames went to the current folder.
            const std::filesystem::path folder = report.written.front().parent_path();
            writtenTo = ", written to " +
                        (folder.empty() ? std::filesystem::current_path() : std::filesystem::absolute(folder))
                            .lexically_normal()
                            .string();
        }
        std::fprintf(stderr, "fxrender: %lld frames in %.3f s (%.2f frames per second)%s\n",
                     static_cast<long long>(report.framesRendered), report.seconds, fps, writtenTo.c_str());
        return 0;
    } catch (const FxHostError& e) {
        std::fprintf(stderr, "fxrender: %s\n", e.what());
        if (!e.detail().empty() && e.detail() != e.what()) std::fprintf(stderr, "fxrender: (%s)\n", e.detail().c_str());
    } catch (const GPUError& e) {
        std::fprintf(stderr, "fxrender: %s\nfxrender: (%s)\n", e.what(), e.detail().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fxrender: %s\n", e.what());
    }
    return 1;
}
