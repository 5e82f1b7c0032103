/*
 * Turns the table rows handed over at construction into a panel of tappable buttons, or into one
 * line of text when there are none. The dialog ends in one of two ways: a row tap closes it and
 * calls `_pick` with that table, while the close button and the back key go through Leave, which
 * calls `_onClose`. The rows are a snapshot: Build reads them once and nothing here refreshes
 * them.
 */
#include "hall/WatchListLayer.h"

#include <fmt/format.h>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/ListView.h"
#include "engine/Text.h"

namespace hall {

WatchListLayer::WatchListLayer(std::vector<WatchRow> rows, std::function<void(uint32_t)> pick,
                               std::function<void()> onClose)
    : _rows(std::move(rows)), _pick(std::move(pick)), _onClose(std::move(onClose)) {
    setName(NAME);
}

// Empty chairs are skipped and the separator is added only after an earlier name, so gaps leave no
// stray marks: "甲", "", "乙" gives 甲、乙. `table` counts from 0 and is shown plus one, so table 2
// reads 3号桌.
std::string WatchListLayer::RowText(const WatchRow& row) {
    std::string names;
    for (const auto& p : row.players) {
        if (p.empty()) continue;
        if (!names.empty()) names += "、";
        names += p;
    }
    return fmt::format("{}号桌  {}  旁观 {}", row.table + 1, names, row.lookers);
}

void WatchListLayer::Leave() {
    // Copied to a local because Close may release this dialog and `_onClose` with it; no member
    // may be read after Close.
    auto onClose = _onClose;
    Close();
    if (onClose) onClose();
}

void WatchListLayer::Build() {
    const engine::Size screen = engine::Director::getInstance().getVisibleSize();
    auto panel = engine::ui::ImageView::create("images/game_chat/chat_panel_bg.png");
    panel->setName("watch_panel");
    panel->setPosition({screen.width / 2, screen.height / 2});
    panel->setTouchEnabled(true);
    const engine::Size size = panel->getContentSize();

    auto title = engine::ui::Text::create("观战", "", 32);
    title->setName("watch_title");
    title->setTextColor({250, 240, 210, 255});
    title->setPosition({size.width / 2, size.height - 45});
    panel->addChild(std::move(title));

    if (_rows.empty()) {
        auto none = engine::ui::Text::create(STRING_NONE, "", 26);
        none->setName("watch_empty_text");
        none->setTextColor({250, 240, 210, 255});
        none->setPosition({size.width / 2, size.height / 2});
        panel->addChild(std::move(none));
    } else {
        auto list = engine::ui::ListView::create();
        list->setName("watch_list_view");
        // With the anchor on its bottom edge at 30, the list ends 90 below the panel's top, which
        // leaves room for the title centred 45 below it.
        list->setContentSize({640, size.height - 120});
        list->setAnchorPoint({0.5f, 0});
        list->setPosition({size.width / 2, 30});
        list->setItemsMargin(8);
        for (size_t i = 0; i < _rows.size(); ++i) {
            auto row = engine::ui::Button::create("images/game_chat/list_item_bg.png");
            row->setName(fmt::format("watch_row_{}", i));
            row->setTitleText(RowText(_rows[i]));
            row->setTitleFontSize(24);
            row->setTitleColor({250, 240, 210});
            row->setTouchEnabled(true);
            row->addClickEventListener([this, table = _rows[i].table](engine::ui::Widget*) {
                // Copied before Close for the same reason as in Leave.
                auto pick = _pick;
                Close();  // the pick may replace the scene
                if (pick) pick(table);
            });
            list->pushBackCustomItem(std::move(row));
        }
        panel->addChild(std::move(list));
    }

    auto close = engine::ui::Button::create("images/common/btn_close_n.png", "images/common/btn_close_p.png",
                                            "images/common/btn_close_d.png");
    close->setName("watch_close_btn");
    close->setPosition({size.width - 30, size.height - 30});
    close->setTouchEnabled(true);
    close->addClickEventListener([this](engine::ui::Widget*) { Leave(); });
    panel->addChild(std::move(close));
    addChild(std::move(panel));
    addKeyBackListner([this] { Leave(); });
}

}  // namespace hall
