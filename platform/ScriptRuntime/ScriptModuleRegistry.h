#pragma once

#include "ScriptRuntime/ScriptModule.h"

#include <functional>
#include <string_view>
#include <vector>

// The modules that every bridge makes. A module joins by name when the
// program is loaded (SCRIPT_MODULE), as a class joins the object model's
// class registry, so the runtime's core names none of them.
class ScriptModuleRegistry {
public:
    using Factory = std::function<RefPtr<ScriptModule>()>;

    static bool join(std::string_view name, Factory);
    // A new instance of each module that has joined, in the order of their names.
    static std::vector<RefPtr<ScriptModule>> createModules();
};

// In the module's source file: joins the module to the registry under its class's name.
#define SCRIPT_MODULE(ClassName)                                                                             \
    [[maybe_unused]] static const bool s_##ClassName##JoinedTheRegistry                                      \
        = ScriptModuleRegistry::join(#ClassName, [] { return RefPtr<ScriptModule>(ClassName::create()); });
