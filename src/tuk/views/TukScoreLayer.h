// The score table dialog (the menu's entry): the rounds that ended at this table (the newest
// ScoreRecord::kRows of them), one row each with every seat's score in it, and the totals of the
// visit below. Columns are the table's
// chairs, headed by the names of the newest round; a round that ended without scores (a player
// left) reads 0 for everyone. A tap off the panel, the close button or the back key closes it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "tuk/common/DialogLayer.h"
#include "tuk/common/Module.h"
#include "tuk/models/GameClient.h"

namespace engine::ui {
class ListView;
class Text;
class Widget;
}  // namespace engine::ui

namespace tuk {

class TukScoreLayer : public DiaLogLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/score_table.csb";
    static constexpr int PLAYER_COUNT = 5;

    // Throws engine::LayoutError when the layout cannot be loaded or lacks an element.
    TukScoreLayer();
    static std::shared_ptr<TukScoreLayer> create() { return std::make_shared<TukScoreLayer>(); }
    const char* typeName() const override { return "TukScoreLayer"; }

    void SetRounds(const ScoreRecord& scores);

    engine::ui::ListView* _List = nullptr;
    engine::ui::Text* _EmptyText = nullptr;
    std::array<engine::ui::Text*, PLAYER_COUNT> _HeadNames{};
    std::array<engine::ui::Text*, PLAYER_COUNT> _Totals{};

private:
    std::shared_ptr<engine::ui::Widget> _RowTemplate;
};

struct TukScoreLayerModule : Module {
    static constexpr const char* KEY = "tuk/views/TukScoreLayer";
};

}  // namespace tuk
