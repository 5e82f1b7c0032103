// Modules of the client. A module is an object holding the module-level state of one unit of
// the game: its tables, its class-level fields (the controller handed to a view class), its
// registered handlers. Loading a key builds the module once; loading it again returns the same
// object. Objects made from a module hold it by shared_ptr, so they keep working with it after
// the registry has forgotten it and a fresh one has been built for the next visit.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tuk {

class Module {
public:
    virtual ~Module() = default;
};
using ModulePtr = std::shared_ptr<Module>;

// How the game loads a module: once per process with the plain loader, or once per visit to
// the table through the registry (requireEx), which forgets it when the visit ends.
enum class Loader { Plain, Registry };

struct ModuleEntry {
    std::string_view key;  // the module's path under the game's source folder
    Loader loadedBy;
    ModulePtr (*factory)();  // null while the module is not built
};

// The one table of the game's module keys (ModuleTable.cpp).
std::span<const ModuleEntry> ModuleTable();
const ModuleEntry* FindModule(std::string_view key);

template <class T>
ModulePtr NewModule() {
    return std::make_shared<T>();
}

// The plain loader: returns the loaded module for the key, building it first if needed.
// Throws std::runtime_error for a key that is not in the table, a module not built, a module
// that loads itself while loading, or whatever the module's initialisation throws; a module
// whose initialisation failed is not kept.
ModulePtr require(std::string_view key);

[[noreturn]] void ThrowModuleType(std::string_view key);

template <class T>
std::shared_ptr<T> require(std::string_view key) {
    auto m = std::dynamic_pointer_cast<T>(require(key));
    if (!m) ThrowModuleType(key);
    return m;
}

// Marks the key's module as not loaded: the next load builds a fresh one. Holders of the old
// module keep it.
void ForgetModule(std::string_view key);

// True while the key has a loaded module.
bool IsModuleLoaded(std::string_view key);

// Bumped whenever a module is loaded or forgotten: what was found among the loaded modules stays
// true while this stays the same.
uint64_t LoadedModulesVersion();

}  // namespace tuk
