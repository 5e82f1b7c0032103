#include "tuk/views/TukResultLayer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/LayoutBinder.h"
#include "engine/Text.h"
#include "engine/Widget.h"
#include "host/HostServices.h"
#include "host/MessageBoxLayer.h"
#include "host/RoundKeeper.h"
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

}  // namespace

TukResultLayer::TukResultLayer(std::shared_ptr<TukResultLayerModule> module) : _Module(std::move(module)) {
    setName("TukResultLayer");
    // Taps do not close the result: only its buttons and the back key do.
    setTouchEnabled(false);
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    Bind(engine::LayoutBinder(*root, RESOURCE_FILENAME));
    addChild(std::move(root));
    Reset();
}

void TukResultLayer::Bind(const engine::LayoutBinder& layout) {
    namespace ui = engine::ui;
    _PanelBg = &layout.child(layout.root(), "panel_bg");
    _ResultTitle = &layout.child<ui::ImageView>(*_PanelBg, "result_title");
    _ContinueBtn = &layout.child<ui::Button>(*_PanelBg, "continue_btn");
    _ResultInfoImg = &layout.child<ui::ImageView>(*_PanelBg, "result_info_img");
    // The panel's score labels and the table's share their names: the seat labels are the
    // panel's own children, the rows' lie inside "result_bg".
    _SeatScores = layout.childGroup<ui::TextAtlas, PLAYER_COUNT>(*_PanelBg, "player_score_{}");
    for (size_t v = 0; v < PLAYER_COUNT; ++v) {
        const ui::TextAtlas& score = *_SeatScores[v];
        auto name = ui::Text::create("", "", SEAT_NAME_SIZE);
        name->setName("seat_name_" + std::to_string(v));
        name->setTextColor(SEAT_NAME_COLOR);
        name->setAnchorPoint({0.5f, 1});
        const float scoreBottom = score.getPosition().y - NUM_HEIGHT * score.getAnchorPoint().y;
        name->setPosition(score.getPosition().x, scoreBottom - 4);
        _SeatNames[v] = name.get();
        _PanelBg->addChild(std::move(name));
    }
    _ResultBg = &layout.child<ui::ImageView>(*_PanelBg, "result_bg");
    _ReadyBtn = &layout.find<ui::Button>(*_ResultBg, "ready_btn");
    _MatchTableBtn = &layout.find<ui::Button>(*_ResultBg, "match_table_btn");
    const auto names = layout.group<ui::Text, PLAYER_COUNT>(*_ResultBg, "player_name_{}");
    const auto rankings = layout.group<ui::Text, PLAYER_COUNT>(*_ResultBg, "player_ranking_{}");
    const auto scores = layout.group<ui::TextAtlas, PLAYER_COUNT>(*_ResultBg, "player_score_{}");
    const auto bankers = layout.group<ui::ImageView, PLAYER_COUNT>(*_ResultBg, "flag_banker_{}");
    const auto black5s = layout.group<ui::ImageView, PLAYER_COUNT>(*_ResultBg, "flag_black5_{}");
    for (size_t r = 0; r < PLAYER_COUNT; ++r) {
        Row& row = _Rows[r];
        row.name = names[r];
        row.ranking = rankings[r];
        row.score = scores[r];
        row.flagBanker = bankers[r];
        row.flagBlack5 = black5s[r];
        row.bankerPlace = row.flagBanker->getPosition();
        row.nameColor = row.name->getTextColor();
        row.rankingColor = row.ranking->getTextColor();
    }
    for (size_t i = 0; i < PLAYER_COUNT; ++i) {
        _ScoreLooks[i] = LookOf(_SeatScores[i]);
        _ScoreLooks[PLAYER_COUNT + i] = LookOf(_Rows[i].score);
    }

    _ReadyBtn->addClickEventListener([this](ui::Widget* w) { OnReadyBtn(w); });
    _MatchTableBtn->addClickEventListener([this](ui::Widget* w) { OnMatchTableBtn(w); });
    _ContinueBtn->addClickEventListener([this](ui::Widget* w) { OnContinueBtn(w); });
    _ResultInfoImg->setTouchEnabled(true);
    _ResultInfoImg->addClickEventListener([this](ui::Widget* w) { OnResultInfoClick(w); });
    AddSaveButton();
}

void TukResultLayer::AddSaveButton() {
    namespace ui = engine::ui;
    // Only where the host keeps the round: "save this round" at the details' top right corner.
    if (!host::HostService<host::RoundKeeper>::find()) return;
    auto button = ui::Layout::create();
    button->setName("save_round_btn");
    button->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
    button->setBackGroundColor(SAVE_COLOR);
    const engine::Size size{120, 40};
    button->setContentSize(size);
    const engine::Size table = _ResultBg->getContentSize();
    button->setPosition(table.width - size.width - 16, table.height - size.height - 12);
    button->setTouchEnabled(true);
    button->setSwallowTouches(true);
    auto label = ui::Text::create("保存本局", "", 22);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(size.width / 2, size.height / 2);
    button->addChild(std::move(label));
    button->addClickEventListener([](ui::Widget*) { OnSaveRoundBtn(); });
    _ResultBg->addChild(std::move(button));
}

void TukResultLayer::OnSaveRoundBtn() {
    host::RoundKeeper* keeper = host::HostService<host::RoundKeeper>::find();
    const std::string where = keeper ? keeper->SaveRound() : std::string();
    // Where, as the profile names it: the folder of rounds in it and the file's name.
    const std::string shown = std::filesystem::path(where).filename().string();
    host::MessageBoxLayer::show(where.empty() ? "这一局没能保存。" : "本局已保存到 rounds/" + shown);
}

TukResultLayer::ScoreLook TukResultLayer::LookOf(engine::ui::TextAtlas* label) {
    return {label, label->getCharMap().name, label->getItemWidth(), label->getItemHeight(),
            label->getStartChar()};
}

void TukResultLayer::Clear(const ScoreLook& look) {
    engine::ui::TextAtlas& label = *look.label;
    if (label.getCharMap().name == look.charMap && label.getItemWidth() == look.width &&
        label.getItemHeight() == look.height && label.getStartChar() == look.start)
        label.setString("");
    else
        label.setProperty("", look.charMap, look.width, look.height, look.start);
}

void TukResultLayer::Reset() {
    for (const ScoreLook& look : _ScoreLooks) Clear(look);
    for (auto* name : _SeatNames) name->setString("");
    for (Row& row : _Rows) {
        row.name->setString("");
        row.name->setTextColor(row.nameColor);
        row.ranking->setString("");
        row.ranking->setTextColor(row.rankingColor);
        row.flagBanker->setVisible(false);
        row.flagBanker->setPosition(row.bankerPlace);
        row.flagBlack5->setVisible(false);
    }
    _ResultBg->setVisible(false);
}

void TukResultLayer::Reopen() {
    RenewHandlers();
    Reset();
}

std::string TukResultLayer::ScoreText(int32_t score) {
    if (score >= 0) return "." + std::to_string(score);
    return "/" + std::to_string(-static_cast<int64_t>(score));
}

const char* TukResultLayer::ScoreImage(int32_t score) {
    return score >= 0 ? NUM_POSITIVE : NUM_NEGATIVE;
}

void TukResultLayer::ShowScore(engine::ui::TextAtlas* label, int32_t score) {
    label->setProperty(ScoreText(score), ScoreImage(score), NUM_WIDTH, NUM_HEIGHT, '.');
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
    _ResultTitle->loadTexture(title);
    GameSound::PlayEffect(sound);

    // 2. Each chair's score beside its seat.
    if (auto* controller = Controller()) {
        for (const GameResultEntry& entry : result.entries) {
            const uint16_t view = controller->ChairToView(entry.chairId);
            if (view >= PLAYER_COUNT) continue;
            ShowScore(_SeatScores[view], entry.score);
            _SeatNames[view]->setString(entry.nickName);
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
        if (e == banker) {
            row.flagBanker->setVisible(true);
            if (e != black5) row.flagBanker->setPosition(row.flagBlack5->getPosition());
        }
        if (e == black5) row.flagBlack5->setVisible(true);
        // 6. Name, place (none for a round that a player left) and score.
        row.name->setString(entry.nickName);
        row.ranking->setString(entry.rank > 0 ? std::to_string(entry.rank) : "");
        ShowScore(row.score, entry.score);
        if (e == mine) {
            row.name->setTextColor(ORANGE);
            row.ranking->setTextColor(ORANGE);
        }
    }
    // 7. The table's background.
    _ResultBg->loadTexture(table);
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

void TukResultLayer::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    if (key != engine::KeyCode::R) return DiaLogLayer::onKeyReleased(key, event);
    if (!isVisibleInTree()) return;
    event->stopPropagation();
    OnContinueBtn(_ContinueBtn);
}

void TukResultLayer::OnResultInfoClick(engine::ui::Widget*) {
    _ResultBg->setVisible(true);
}

}  // namespace tuk
