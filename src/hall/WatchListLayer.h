// The hall's list of the tables being played, to look on at one: a row a table (its number, its
// players' names and how many look on already); a tap on a row picks that table and closes the
// list. An empty list says that nothing is being played. The close button and the back key close
// it without a pick (`onClose` is told either way a pick was not made).
//
//     hall::WatchListLayer::create(rows, [](uint32_t table) { ... }, [] { ... });
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hall/DialogBase.h"

namespace hall {

struct WatchRow {
    uint32_t table = 0;
    std::array<std::string, 5> players;  // "" for an empty chair
    uint16_t lookers = 0;
};

class WatchListLayer : public DialogBase {
public:
    static constexpr const char* NAME = "WatchListLayer";
    static constexpr const char* STRING_NONE = "现在没有正在进行的牌桌可以观战。";

    WatchListLayer(std::vector<WatchRow> rows, std::function<void(uint32_t)> pick,
                   std::function<void()> onClose);
    static std::shared_ptr<WatchListLayer> create(std::vector<WatchRow> rows,
                                                  std::function<void(uint32_t)> pick,
                                                  std::function<void()> onClose = {}) {
        return DialogBase::New<WatchListLayer>(std::move(rows), std::move(pick), std::move(onClose));
    }
    const char* typeName() const override { return "WatchListLayer"; }

    // A row as shown: "3号桌  甲、乙、丙  旁观 2".
    static std::string RowText(const WatchRow& row);

protected:
    void Build() override;

private:
    void Leave();

    std::vector<WatchRow> _rows;
    std::function<void(uint32_t)> _pick;
    std::function<void()> _onClose;
};

}  // namespace hall
