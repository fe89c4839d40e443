#include "Platform/Format/ArtisticStyle.hpp"

#include <cstdlib>
#include <memory>

// The library's C entry point; its installed header declares only the C++ internals.
extern "C" char* AStyleMain(const char* sourceIn, const char* options, void (*onError)(int, const char*),
                            char* (*allocate)(unsigned long));

namespace vantrel {

namespace {

// The C callback has no context argument, so the handler of the running call sits in a
// thread-local slot; calls on other threads have their own.
thread_local const ArtisticStyleErrorHandler* currentHandler = nullptr;

void forwardError(int errorNumber, const char* message) {
    if (currentHandler && *currentHandler) {
        (*currentHandler)(errorNumber, message ? std::optional<std::string_view>(message) : std::nullopt);
    }
}

char* allocateWithMalloc(unsigned long sizeBytes) { return static_cast<char*>(std::malloc(sizeBytes)); }

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

}  // namespace

std::optional<std::string> formatWithArtisticStyle(std::string_view sourceUTF8, std::string_view optionsText,
                                                   const ArtisticStyleErrorHandler& onError) {
    if (sourceUTF8.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string source(sourceUTF8);
    const std::string options(optionsText);
    const ArtisticStyleErrorHandler* previous = currentHandler;
    currentHandler = &onError;
    std::unique_ptr<char, FreeDeleter> output(
        AStyleMain(source.c_str(), options.c_str(), &forwardError, &allocateWithMalloc));
    currentHandler = previous;
    if (!output) return std::nullopt;
    return std::string(output.get());
}

}  // namespace vantrel
