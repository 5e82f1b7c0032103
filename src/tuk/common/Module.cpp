#include "tuk/common/Module.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace tuk {

namespace {

// The process's loaded modules, shared by the plain loader and the registry: a module that
// one of them loaded is the one the other returns.
std::map<std::string, ModulePtr, std::less<>>& loaded() {
    static std::map<std::string, ModulePtr, std::less<>> modules;
    return modules;
}

uint64_t modulesVersion = 0;

// Keys whose module is being built, to catch a module that loads itself.
std::set<std::string, std::less<>>& loading() {
    static std::set<std::string, std::less<>> keys;
    return keys;
}

}  // namespace

const ModuleEntry* FindModule(std::string_view key) {
    auto table = ModuleTable();
    auto it = std::find_if(table.begin(), table.end(), [&](const ModuleEntry& e) { return e.key == key; });
    return it == table.end() ? nullptr : &*it;
}

ModulePtr require(std::string_view key) {
    if (auto it = loaded().find(key); it != loaded().end()) return it->second;
    const ModuleEntry* entry = FindModule(key);
    if (!entry) throw std::runtime_error("module '" + std::string(key) + "' not found");
    if (!entry->factory)
        throw std::runtime_error("module '" + std::string(key) + "' not found: it is not built yet");
    if (!loading().emplace(key).second)
        throw std::runtime_error("loop or previous error loading module '" + std::string(key) + "'");
    ModulePtr module;
    try {
        module = entry->factory();
    } catch (...) {
        loading().erase(loading().find(key));
        throw;
    }
    loading().erase(loading().find(key));
    loaded().emplace(std::string(key), module);
    ++modulesVersion;
    return module;
}

void ForgetModule(std::string_view key) {
    auto it = loaded().find(key);
    if (it == loaded().end()) return;
    // Out of the map first: whatever the module's release sets off finds the map consistent.
    ModulePtr module = std::move(it->second);
    loaded().erase(it);
    ++modulesVersion;
}

uint64_t LoadedModulesVersion() {
    return modulesVersion;
}

bool IsModuleLoaded(std::string_view key) {
    return loaded().find(key) != loaded().end();
}

void ThrowModuleType(std::string_view key) {
    throw std::runtime_error("module '" + std::string(key) + "' is not of the expected kind");
}

}  // namespace tuk
