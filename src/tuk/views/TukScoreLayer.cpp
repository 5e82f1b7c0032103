/*
 * Builds the score dialog once from its layout, then refills it from a score record on demand. The
 * constructor looks up the widgets, keeps raw pointers to them and takes one row out of the list
 * as a template; SetRounds empties the list and adds a filled clone of that template per round.
 * The pointers stay good because the loaded tree becomes a child of the dialog.
 */
#include "tuk/views/TukScoreLayer.h"

#include <string>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/LayoutBinder.h"
#include "engine/LayoutLoader.h"
#include "engine/ListView.h"
#include "engine/Text.h"

namespace tuk {

namespace ui = engine::ui;

namespace {

// A score as the table writes it: a sign before a gain, none before nothing.
std::string Signed(long long score) {
    return score > 0 ? "+" + std::to_string(score) : std::to_string(score);
}

}  // namespace

TukScoreLayer::TukScoreLayer() : DiaLogLayer(DEFAULT_COLOR) {
    setName("TukScoreLayer");
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    const engine::LayoutBinder layout(*root, RESOURCE_FILENAME);
    auto& panel = layout.find(*root, "score_panel");
    _List = &layout.find<ui::ListView>(panel, "score_list_view");
    _EmptyText = &layout.find<ui::Text>(panel, "score_empty_text");
    auto& head = layout.find(panel, "score_head");
    const auto names = layout.group<ui::Text, PLAYER_COUNT>(head, "score_head_name_{}");
    const auto totals = layout.group<ui::Text, PLAYER_COUNT>(panel, "score_total_cell_{}");
    for (size_t c = 0; c < PLAYER_COUNT; ++c) {
        _HeadNames[c] = names[c];
        _Totals[c] = totals[c];
    }
    auto& row = layout.find<ui::Widget>(*_List, "score_row");
    // These results are dropped on purpose: a layout that lacks a row element throws here, whereas
    // SetRounds would just skip the missing cell.
    layout.find<ui::Text>(row, "score_row_round");
    layout.group<ui::Text, PLAYER_COUNT>(row, "score_row_cell_{}");
    // The sample row belongs to the list, so it is cloned before removeAllItems lets go of it.
    _RowTemplate = std::dynamic_pointer_cast<ui::Widget>(row.clone());
    _List->removeAllItems();
    layout.find<ui::Button>(panel, "score_close_btn").addClickEventListener([this](ui::Widget*) { Close(); });
    addChild(std::move(root));
}

void TukScoreLayer::SetRounds(const ScoreRecord& scores) {
    _List->removeAllItems();
    // Numbering starts after the rounds that are no longer kept: with 25 rounds and 20 rows it
    // starts at 5, and the first row reads 6. rounds must be at least rows.size(), or the unsigned
    // subtraction wraps.
    uint64_t number = scores.rounds - scores.rows.size();
    for (const auto& scored : scores.rows) {
        auto row = std::dynamic_pointer_cast<ui::Widget>(_RowTemplate->clone());
        if (auto* round = row->getChildByName<ui::Text>("score_row_round"))
            round->setString(std::to_string(++number));
        for (size_t c = 0; c < PLAYER_COUNT; ++c)
            if (auto* cell = row->getChildByName<ui::Text>("score_row_cell_" + std::to_string(c)))
                cell->setString(Signed(scored[c]));
        _List->pushBackCustomItem(std::move(row));
    }
    for (size_t c = 0; c < PLAYER_COUNT; ++c) {
        _HeadNames[c]->setString(scores.names[c]);
        _Totals[c]->setString(Signed(scores.totals[c]));
    }
    _EmptyText->setVisible(scores.rounds == 0);
    // Row numbers rise downwards, so the newest round is at the bottom.
    _List->jumpToBottom();
}

}  // namespace tuk
