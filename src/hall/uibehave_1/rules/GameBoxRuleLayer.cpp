/*
 * Builds a module's key from a game id and looks keys up in one table, which already holds game
 * 340 when first used.
 */
#include "hall/uibehave_1/rules/GameBoxRuleLayer.h"

#include <map>

#include "hall/uibehave_1/rules/GameBoxRuleLayer340.h"

namespace hall {

namespace {

// The rule modules compiled into the hall.
std::map<std::string, RuleModule, std::less<>>& modules() {
    static std::map<std::string, RuleModule, std::less<>> table = {
        {std::string(GameBoxRuleLayer340::KEY), [] { return GameBoxRuleLayer340::create(); }},
    };
    return table;
}

}  // namespace

std::string RuleModuleKey(int gameId) {
    return std::string(RULE_MODULE_PREFIX) + std::to_string(gameId);
}

RuleModule FindRuleModule(std::string_view key) {
    auto it = modules().find(key);
    return it == modules().end() ? RuleModule() : it->second;
}

RuleModule SetRuleModule(std::string_view key, RuleModule module) {
    auto& table = modules();
    RuleModule previous;
    // The previous module is moved out and its entry erased first, because emplace leaves an
    // existing entry untouched and would drop the new module.
    if (auto it = table.find(key); it != table.end()) {
        previous = std::move(it->second);
        table.erase(it);
    }
    if (module) table.emplace(std::string(key), std::move(module));
    return previous;
}

}  // namespace hall
