// The bar over a replayed table: where the replay stands ("消息 k/n · 第r局 · 第p手", the speed,
// playing or paused, where a short transcript stopped) and its buttons (start, back, play or
// pause, forward, slower, faster), and the replay's keys: Space plays or pauses, Left and Right
// step, Up and Down change the speed, Home goes to the start, digits and Enter jump to that play
// of the round, digits and R to that round. The keys it takes go no further (the table would
// take Space for a hint); the others (Escape, Tab) reach the table as ever.
#pragma once

#include <functional>
#include <memory>

#include "engine/Widget.h"

namespace engine {
class EventListenerKeyboard;
namespace ui {
class Text;
}
}  // namespace engine

namespace tuk::table {

class ReplayTable;

class ReplayBar final : public engine::ui::Layout {
public:
    static constexpr const char* NAME = "replay_bar";

    static std::shared_ptr<ReplayBar> create(ReplayTable& replay);
    explicit ReplayBar(ReplayTable& replay) : _replay(replay) {}
    // The texts follow the replay.
    void Refresh();

private:
    void Build();
    void AddButton(const char* name, const char* label, float x, std::function<void()> control);

    ReplayTable& _replay;
    std::shared_ptr<engine::ui::Text> _position;
    std::shared_ptr<engine::ui::Text> _playLabel;
    std::shared_ptr<engine::EventListenerKeyboard> _keys;
    float _width = 0;
};

}  // namespace tuk::table
