// The least that launching the app can cost: one script engine, with a host
// that answers nothing, running the app's script bundle and calling its root
// component. Nothing of the shell or the rest of the platform takes part.
//
// Usage: floor <path of main.jsbundle> [<url events>]
// Standard output carries the bundle's console lines, then {"floor":"ran"}
// once the component has returned and the engine has been handed as many
// "url" events as asked for (none by default), as the deep-link manager's
// would be; they show what the engine's own memory does over many events.
// The program then waits for the end of its standard input, so that its
// memory can be read while it is alive.

#include "ScriptRuntime/ScriptEngine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

class SilentHost final : public ScriptEngine::Host {
public:
    // Written as the app writes its lines, so that the two are timed alike.
    void consoleLine(std::string line) override
    {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    void startListening(const std::string&) override { }
    void stopListening(const std::string&) override { }
    nlohmann::json callModule(
        const std::string&, const std::string&, const nlohmann::json&, std::optional<uint64_t>) override
    {
        return nullptr;
    }
    void reportScriptError(std::string message) override
    {
        std::fprintf(stderr, "floor: %s\n", message.c_str());
    }
};

}

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <path of main.jsbundle> [<url events>]\n", argv[0]);
        return 2;
    }
    auto events = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "floor: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream source;
    source << file.rdbuf();

    SilentHost host;
    ScriptEngine engine(host);
    if (auto error = engine.evaluate(source.str(), std::string("file://") + argv[1])) {
        std::fprintf(stderr, "floor: the bundle failed to run: %s\n", error->c_str());
        return 1;
    }
    if (auto error = engine.runApplication(
            "Tolmaren", { { "rootViewId", 1 }, { "initialProps", nlohmann::json::object() } })) {
        std::fprintf(stderr, "floor: the component failed: %s\n", error->c_str());
        return 1;
    }
    for (unsigned long i = 0; i < events; ++i)
        engine.emit(
            "DeepLinkManager", "url", { { "url", "tolmaren://benchmark/floor/" + std::to_string(i) } });
    host.consoleLine(R"({"floor":"ran"})");

    for (std::string line; std::getline(std::cin, line);) { }
    return 0;
}
