// Scenes for `tuk preview --demo NAME`: the pieces of the table that no single layout shows,
// built from the real classes over the table layouts so that they can be looked at in a PNG
// and checked through the scene dump.
//
//     cards    the table (ui/game_base, game_main, game_player) with the user's hand of eleven
//              cards, two of them raised, and the played rows of two seats, the big flag on
//              the winning play's last card
//     clock    the table with the user's turn clock counting down
//     msgbox   the drawn message box (Chinese text, OK and Cancel) over the table
//     dialog   a dialog (DiaLogLayer holding ui/game_result.csb) over the table
//     result   the round result dialog (TukResultLayer) of a round the user won, its table open
//     chat     the quick chat dialog (TukChatLayer) with its ten phrases and a line being typed
//     playerinfo  the player info dialog (PlayerInfoNode) of one player, centred on the screen
//     match    the match-table animation (animation/lodingMatchTable.json, movement 0) playing
//              over the table, 3 s in
//     seats    a running table of the embedded hall, its bots and the client's own views, a few
//              seconds into a round: the five seats with names, scores and the banker's marks,
//              the user in trusteeship, two bots' chat bubbles (one cut to its width)
//     table    a busy frame: the hand with two cards raised, a played row before each of the five
//              seats, the user's clock (what bench_frame draws)
//     gamebox  the hall's room-creation dialog (GameBoxLayer, opened by its entry CreateGameBox)
//              over a plain backdrop standing for the hall
//
// A demo runs its scene in the director and ticks it by hand to the moment it shows; the
// returned object keeps alive what the scene needs besides its nodes (the message box
// presenter) and must outlive the drawing.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace app {

struct PreviewDemo {
    virtual ~PreviewDemo() = default;
};

// The demo names, in the order above.
const std::vector<std::string>& previewDemoNames();

// Builds the demo and runs it in the director, whose window size must already be set. Needs
// the resource hooks pointed at the package data. Null (logged) for an unknown name or a table
// layout that cannot be loaded.
std::unique_ptr<PreviewDemo> runPreviewDemo(const std::string& name);

// Names the demo gives its own nodes, for tests and the dump.
inline constexpr const char* DEMO_HAND_NAME = "demo_hand_cards";
inline constexpr const char* DEMO_OUT_ROW_PREFIX = "demo_out_cards_";  // then the seat's view index
inline constexpr const char* DEMO_CLOCK_NAME = "demo_clock";
inline constexpr const char* DEMO_DIALOG_NAME = "demo_dialog";
inline constexpr const char* DEMO_MATCH_NAME = "demo_match";
inline constexpr const char* MATCH_SKELETON_FILE = "animation/lodingMatchTable.json";
inline constexpr const char* DEMO_HALL_BACKDROP_NAME = "demo_hall_backdrop";

}  // namespace app
