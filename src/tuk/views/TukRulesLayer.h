// The how-to-play page (the hall's 玩法 button, the table menu's entry): a scrolling list of what
// HowToPlay says, titles, lines and rows of cards drawn as the table draws played cards. A tap
// off the panel, the close button or the back key closes it. It needs no table: the hall opens
// it as it is.
#pragma once

#include <memory>

#include "tuk/common/DialogLayer.h"
#include "tuk/common/Module.h"
#include "tuk/views/HowToPlay.h"

namespace engine::ui {
class ListView;
class Widget;
}  // namespace engine::ui

namespace tuk {

class TukRulesLayer : public DiaLogLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/how_to_play.csb";
    static constexpr const char* NAME = "TukRulesLayer";
    static constexpr const char* CARD_IMAGE = "images/card/card-29601.png";
    static constexpr const char* CARD_SHEET = "images/card/card-29601.plist";
    static constexpr float CARD_SCALE = 0.6f;
    static constexpr float CARD_SPACE = 40.f;

    // Throws engine::LayoutError when the layout cannot be loaded or lacks an element.
    TukRulesLayer();
    static std::shared_ptr<TukRulesLayer> create() { return std::make_shared<TukRulesLayer>(); }
    const char* typeName() const override { return "TukRulesLayer"; }

    engine::ui::ListView* _List = nullptr;

private:
    void Add(const HowToPlay::Entry& entry);

    std::shared_ptr<engine::ui::Widget> _HeadTemplate, _LineTemplate, _CardsTemplate;
};

struct TukRulesLayerModule : Module {
    static constexpr const char* KEY = "tuk/views/TukRulesLayer";
};

}  // namespace tuk
