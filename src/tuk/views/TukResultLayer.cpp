#include "tuk/views/TukResultLayer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <numeric>

#include <fmt/format.h>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/LayoutLoader.h"
#include "engine/Text.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/Log.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/GameSound.h"

namespace tuk {

namespace {

// A chair that stands for a player of the record: 0 to 4. The invalid chair id, or anything else
// a message might carry, is no one.
bool IsPlayerChair(uint16_t chair) {
    return chair < TukResultLayer::PLAYER_COUNT;
}

// The entry of the chair, or -1 when the chair is no one (entries are in chair order, but the
// record is searched so that a record built otherwise still reads right).
int EntryOfChair(const GameResult& result, uint16_t chair) {
    if (!IsPlayerChair(chair)) return -1;
    for (int i = 0; i < TukResultLayer::PLAYER_COUNT; ++i)
        if (result.entries[i].chairId == chair) return i;
    return -1;
}

// The user's own score; a user at no chair (or a record without the user) reads as a tie.
int32_t OwnScore(const GameResult& result) {
    const int entry = EntryOfChair(result, result.mySelfChairId);
    return entry < 0 ? 0 : result.entries[entry].score;
}

template <class T>
T* Find(engine::Node* scope, const char* name, bool direct = false) {
    if (!scope) return nullptr;
    engine::Node* node = direct ? scope->getChildByName(name) : scope->findByName(name);
    T* typed = dynamic_cast<T*>(node);
    if (!typed)
        LogError("TukResultLayer: %s: element \"%s\" is %s in \"%s\"", TukResultLayer::RESOURCE_FILENAME,
                 name, node ? "of another kind" : "missing", scope->getName());
    return typed;
}

}  // namespace

TukResultLayer::TukResultLayer(std::shared_ptr<TukResultLayerModule> module) : _Module(std::move(module)) {
    setName("TukResultLayer");
    // Taps do not close the result: only its buttons and the back key do.
    setTouchEnabled(false);
    std::shared_ptr<engine::Node> root;
    try {
        root = engine::LayoutLoader::createNode(RESOURCE_FILENAME,
                                                engine::Director::getInstance().getVisibleSize());
    } catch (const std::exception& e) {
        LogError("TukResultLayer: %s", e.what());
        return;
    }
    Bind(*root);
    addChild(std::move(root));
    Reset();
}

void TukResultLayer::Bind(engine::Node& root) {
    _PanelBg = Find<engine::Node>(&root, "panel_bg", true);
    _ResultTitle = Find<engine::ui::ImageView>(_PanelBg, "result_title", true);
    _ContinueBtn = Find<engine::ui::Button>(_PanelBg, "continue_btn", true);
    _ResultInfoImg = Find<engine::ui::ImageView>(_PanelBg, "result_info_img", true);
    // The panel's score labels and the table's share their names: the seat labels are the
    // panel's own children, the rows' lie inside "result_bg".
    for (int v = 0; v < PLAYER_COUNT; ++v)
        _SeatScores[v] =
            Find<engine::ui::TextAtlas>(_PanelBg, fmt::format("player_score_{}", v).c_str(), true);
    _ResultBg = Find<engine::ui::ImageView>(_PanelBg, "result_bg", true);
    _ReadyBtn = Find<engine::ui::Button>(_ResultBg, "ready_btn");
    _MatchTableBtn = Find<engine::ui::Button>(_ResultBg, "match_table_btn");
    for (int r = 0; r < PLAYER_COUNT; ++r) {
        Row& row = _Rows[r];
        row.name = Find<engine::ui::Text>(_ResultBg, fmt::format("player_name_{}", r).c_str());
        row.ranking = Find<engine::ui::Text>(_ResultBg, fmt::format("player_ranking_{}", r).c_str());
        row.score = Find<engine::ui::TextAtlas>(_ResultBg, fmt::format("player_score_{}", r).c_str());
        row.flagBanker = Find<engine::ui::ImageView>(_ResultBg, fmt::format("flag_banker_{}", r).c_str());
        row.flagBlack5 = Find<engine::ui::ImageView>(_ResultBg, fmt::format("flag_black5_{}", r).c_str());
        if (row.flagBanker) row.bankerPlace = row.flagBanker->getPosition();
        if (row.name) row.nameColor = row.name->getTextColor();
        if (row.ranking) row.rankingColor = row.ranking->getTextColor();
    }

    if (_ReadyBtn) _ReadyBtn->addClickEventListener([this](engine::ui::Widget* w) { OnReadyBtn(w); });
    if (_MatchTableBtn)
        _MatchTableBtn->addClickEventListener([this](engine::ui::Widget* w) { OnMatchTableBtn(w); });
    if (_ContinueBtn)
        _ContinueBtn->addClickEventListener([this](engine::ui::Widget* w) { OnContinueBtn(w); });
    if (_ResultInfoImg) {
        _ResultInfoImg->setTouchEnabled(true);
        _ResultInfoImg->addClickEventListener([this](engine::ui::Widget* w) { OnResultInfoClick(w); });
    }
}

void TukResultLayer::Reset() {
    for (auto* label : _SeatScores)
        if (label) label->setString("");
    for (Row& row : _Rows) {
        if (row.name) {
            row.name->setString("");
            row.name->setTextColor(row.nameColor);
        }
        if (row.ranking) {
            row.ranking->setString("");
            row.ranking->setTextColor(row.rankingColor);
        }
        if (row.score) row.score->setString("");
        if (row.flagBanker) {
            row.flagBanker->setVisible(false);
            row.flagBanker->setPosition(row.bankerPlace);
        }
        if (row.flagBlack5) row.flagBlack5->setVisible(false);
    }
    if (_ResultBg) _ResultBg->setVisible(false);
}

std::string TukResultLayer::ScoreText(int32_t score) {
    if (score >= 0) return "." + std::to_string(score);
    return "/" + std::to_string(-static_cast<int64_t>(score));
}

const char* TukResultLayer::ScoreImage(int32_t score) {
    return score >= 0 ? NUM_POSITIVE : NUM_NEGATIVE;
}

void TukResultLayer::ShowScore(engine::ui::TextAtlas* label, int32_t score) {
    if (label) label->setProperty(ScoreText(score), ScoreImage(score), NUM_WIDTH, NUM_HEIGHT, '.');
}

std::array<int, TukResultLayer::PLAYER_COUNT> TukResultLayer::OrderRows(const GameResult& result) {
    std::array<int, PLAYER_COUNT> rows{};
    std::iota(rows.begin(), rows.end(), 0);
    // Equal scores keep chair order, so the same record always reads the same.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return result.entries[a].score > result.entries[b].score; });
    if (OwnScore(result) != 0) return rows;

    // A tie for the user: the banker's camp goes to the top, banker first, then the black-five
    // holder; a member that is not there is passed over and the next takes its row.
    auto rowOf = [&](int entry) { return int(std::find(rows.begin(), rows.end(), entry) - rows.begin()); };
    const int banker = EntryOfChair(result, result.bankerChairId);
    const int black5 = EntryOfChair(result, result.black5ChairId);
    int top = 0;
    if (banker >= 0) std::swap(rows[rowOf(banker)], rows[top++]);
    if (black5 >= 0 && black5 != banker) std::swap(rows[rowOf(black5)], rows[top]);
    return rows;
}

GameBaseController* TukResultLayer::Controller() const {
    return _Module ? _Module->_BaseController.get() : nullptr;
}

void TukResultLayer::SetResultInfo(const GameResult& result) {
    Reset();
    // 1. Title and sound by the user's own score.
    const int32_t own = OwnScore(result);
    const char* title = own > 0 ? TITLE_WIN : own == 0 ? TITLE_TIE : TITLE_FAIL;
    const char* table = own > 0 ? TABLE_WIN : own == 0 ? TABLE_TIE : TABLE_FAIL;
    const char* sound = own > 0    ? GameSound::GAME_WIN
                        : own == 0 ? GameSound::GAME_END
                                   : GameSound::GAME_CLOSE;
    if (_ResultTitle) _ResultTitle->loadTexture(title);
    GameSound::PlayEffect(sound);

    // 2. Each chair's score beside its seat.
    if (auto* controller = Controller()) {
        for (const GameResultEntry& entry : result.entries) {
            const uint16_t view = controller->ChairToView(entry.chairId);
            if (view < PLAYER_COUNT) ShowScore(_SeatScores[view], entry.score);
        }
    } else {
        LogError("TukResultLayer:SetResultInfo: no controller, the seats' scores stay empty");
    }

    // 3, 4. The rows' order.
    const auto rows = OrderRows(result);
    const int banker = EntryOfChair(result, result.bankerChairId);
    const int black5 = EntryOfChair(result, result.black5ChairId);
    const int mine = EntryOfChair(result, result.mySelfChairId);

    for (int r = 0; r < PLAYER_COUNT; ++r) {
        const int e = rows[r];
        const GameResultEntry& entry = result.entries[e];
        Row& row = _Rows[r];
        // 5. Marks. A banker mark alone on its row takes the first mark's place, so that the
        // marks never leave a gap.
        if (row.flagBanker && e == banker) {
            row.flagBanker->setVisible(true);
            if (e != black5 && row.flagBlack5) row.flagBanker->setPosition(row.flagBlack5->getPosition());
        }
        if (row.flagBlack5 && e == black5) row.flagBlack5->setVisible(true);
        // 6. Name, place (none for a round that a player left) and score.
        if (row.name) row.name->setString(entry.nickName);
        if (row.ranking) row.ranking->setString(entry.rank > 0 ? std::to_string(entry.rank) : "");
        ShowScore(row.score, entry.score);
        if (e == mine) {
            if (row.name) row.name->setTextColor(ORANGE);
            if (row.ranking) row.ranking->setTextColor(ORANGE);
        }
    }
    // 7. The table's background.
    if (_ResultBg) _ResultBg->loadTexture(table);
}

void TukResultLayer::OnReadyBtn(engine::ui::Widget*) {
    if (auto* controller = Controller())
        controller->SendReady();
    else
        LogError("TukResultLayer:OnReadyBtn: no controller");
    Close();
}

void TukResultLayer::OnMatchTableBtn(engine::ui::Widget* sender) {
    if (auto* controller = Controller())
        controller->SendMatchTable(1);
    else
        LogError("TukResultLayer:OnMatchTableBtn: no controller");
    EventEx::PostEvent(ClickEvent::MATCH_TABLE, sender);
    Close();
}

void TukResultLayer::OnContinueBtn(engine::ui::Widget*) {
    EventEx::PostEvent(ClickEvent::RESET_GAME_VIEW);
    Close();
}

void TukResultLayer::OnResultInfoClick(engine::ui::Widget*) {
    if (_ResultBg) _ResultBg->setVisible(true);
}

}  // namespace tuk
