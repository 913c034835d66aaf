// The least that launching the app and handling its events can cost: one
// script engine, with a host that answers nothing, running the app's script
// bundle and calling its root component. Nothing of the shell or the rest of
// the platform takes part.
//
// Usage: floor <path of main.jsbundle> [<url events>...]
// Standard output carries the bundle's console lines, then {"floor":"ran"}
// once the component has returned. Then, for each count given, the program
// waits for a line on its standard input and hands the engine that many
// "url" events, as the deep-link manager's would be, and writes
// {"floor":"handed","events":<all so far>}. The program then waits for the
// end of its standard input, so that its memory can be read while it is
// alive. Lines are buffered and written out whenever a piece of work is
// done, as a writer that flushes when it has nothing more to do would.

#include "ScriptRuntime/ScriptEngine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

class SilentHost final : public ScriptEngine::Host {
public:
    void consoleLine(std::string line) override
    {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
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

// The whole file in one buffer of its size; nothing when it cannot be read.
std::optional<std::string> readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return std::nullopt;
    std::string contents(static_cast<size_t>(file.tellg()), '\0');
    file.seekg(0);
    if (!file.read(contents.data(), static_cast<std::streamsize>(contents.size())))
        return std::nullopt;
    return contents;
}

}

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of main.jsbundle> [<url events>...]\n", argv[0]);
        return 2;
    }
    auto source = readFile(argv[1]);
    if (!source) {
        std::fprintf(stderr, "floor: cannot read %s\n", argv[1]);
        return 1;
    }

    SilentHost host;
    ScriptEngine engine(host);
    if (auto error = engine.evaluate(*source, std::string("file://") + argv[1])) {
        std::fprintf(stderr, "floor: the bundle failed to run: %s\n", error->c_str());
        return 1;
    }
    std::fflush(stdout);
    if (auto error = engine.runApplication(
            "Tolmaren", { { "rootViewId", 1 }, { "initialProps", nlohmann::json::object() } })) {
        std::fprintf(stderr, "floor: the component failed: %s\n", error->c_str());
        return 1;
    }
    host.consoleLine(R"({"floor":"ran"})");
    std::fflush(stdout);

    unsigned long handed = 0;
    std::string line;
    for (int step = 2; step < argc && std::getline(std::cin, line); ++step) {
        for (auto events = std::strtoul(argv[step], nullptr, 10); events; --events, ++handed)
            engine.emit("DeepLinkManager", "url",
                { { "url", "tolmaren://benchmark/floor/" + std::to_string(handed) } });
        host.consoleLine(R"({"floor":"handed","events":)" + std::to_string(handed) + "}");
        std::fflush(stdout);
    }

    while (std::getline(std::cin, line)) { }
    return 0;
}
