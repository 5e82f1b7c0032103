// The last circle dialog (the menu's entry, or Tab): the moves of the circle before and of the
// one under way, in the order they were made, each a row with the player's name and the cards
// played as the table draws them, or "不出" for a pass. A tap off the panel, the close button,
// the back key or Tab again closes it. The dialog shows the moves as they stood when it opened.
#pragma once

#include <memory>
#include <string>

#include "tuk/common/DialogLayer.h"
#include "tuk/common/Module.h"
#include "tuk/models/GameClient.h"

namespace engine::ui {
class ListView;
class Text;
class Widget;
}  // namespace engine::ui

namespace tuk {

class TukCircleLayer : public DiaLogLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/last_circle.csb";
    static constexpr const char* CARD_IMAGE = "images/card/card-29601.png";
    static constexpr float CARD_SCALE = 0.6f;
    static constexpr float CARD_SPACE = 34.f;

    // Throws engine::LayoutError when the layout cannot be loaded or lacks an element.
    TukCircleLayer();
    static std::shared_ptr<TukCircleLayer> create() { return std::make_shared<TukCircleLayer>(); }
    const char* typeName() const override { return "TukCircleLayer"; }

    // One row a move of the two circles, with the names the table gives the chairs; a band
    // above each circle names it.
    void SetCircles(const GameClient& client);

    engine::ui::ListView* _List = nullptr;
    engine::ui::Text* _EmptyText = nullptr;

protected:
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

private:
    void AddHead(const std::string& title);
    void AddMove(const std::string& name, const CirclePlay& play);

    std::shared_ptr<engine::ui::Widget> _HeadTemplate;
    std::shared_ptr<engine::ui::Widget> _ItemTemplate;
};

struct TukCircleLayerModule : Module {
    static constexpr const char* KEY = "tuk/views/TukCircleLayer";
};

}  // namespace tuk
