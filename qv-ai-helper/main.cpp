// qv-ai-helper: runs local language models for every tool and serves them over the helper socket.
// Usage: qv-ai-helper [--socket PATH]; without a path it serves the app-group container's socket.
#include "VantrelAILocal/LocalAIHelperServer.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    vantrel::LocalAIHelperServer::run(arguments);
}
