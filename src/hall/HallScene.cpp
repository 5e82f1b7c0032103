/*
 * Lays out the hall, shows the user's figures and passes the user's choices on through the Actions
 * callbacks. Build loads the layout, binds its elements to plain pointers and adds the optional
 * buttons; the setters write through those pointers, so Build has to come first, as create()
 * ensures. The hall is itself a layer inside a scene, and its dialogs are added to that scene as
 * the hall's siblings. That is how the open-dialog checks find them by name and how the back key
 * knows to leave the hall alone.
 */
#include "hall/HallScene.h"

#include <fmt/format.h>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/LayoutBinder.h"
#include "engine/LayoutLoader.h"
#include "engine/Text.h"
#include "hall/HallSettingsLayer.h"
#include "hall/Log.h"
#include "hall/config.h"
#include "hall/uibehave_1/CreateGameBox.h"
#include "host/MessageBoxLayer.h"
#include "tuk/views/TukRulesLayer.h"

namespace hall {

HallScene::HallScene(Actions actions) : _actions(std::move(actions)) {
    setName("HallScene");
}

std::shared_ptr<HallScene> HallScene::create(Actions actions) {
    auto hall = std::make_shared<HallScene>(std::move(actions));
    hall->Build();
    return hall;
}

std::shared_ptr<engine::Scene> HallScene::createScene(Actions actions, HallScene** out) {
    auto scene = engine::Scene::create();
    scene->setName(SCENE_NAME);
    scene->setDisplayStats(config::SHOW_FPS);
    auto hall = create(std::move(actions));
    // Read before the move below empties `hall`. The caller gets a plain pointer, good only while
    // the scene keeps the hall.
    if (out) *out = hall.get();
    scene->addChild(std::move(hall));
    return scene;
}

HallScene* HallScene::show(Actions actions, const HallUser& user) {
    HallScene* view = nullptr;
    auto scene = createScene(std::move(actions), &view);
    // Filled in before the scene runs, so the first frame already carries the user's figures.
    view->SetUser(user);
    auto& director = engine::Director::getInstance();
    director.runWithScene(std::move(scene));
    // A step of zero seconds draws that frame without moving time on.
    director.tick(0.f);
    return view;
}

// The remainder keeps the sign of the id, so -13 gives -3, turned into face 3. Taking the
// remainder before negating also keeps the smallest int from overflowing.
std::string HallScene::FaceImage(int faceId) {
    const int id = faceId < 0 ? -(faceId % 10) : faceId % 10;
    return fmt::format("images/Face/face_{}.png", id);
}

// Works on whole numbers throughout, so no floating-point rounding can push a figure up: 129999
// shows as 12.9万, not 13万.
std::string HallScene::FormatFigure(int64_t value) {
    if (value > -100000 && value < 100000) return std::to_string(value);
    // Tenths of ten thousand, rounded towards zero: 123456 is 12.3万.
    const int64_t tenths = value / 1000;
    // Only the decimal drops its sign: -123456 gives tenths -123, whole -12 and part 3, shown as
    // -12.3万. Values this large have a whole part of at least 10 either way, so the minus is never
    // lost to a zero. A zero decimal is left out: 100000 is 10万.
    const int64_t whole = tenths / 10, part = (tenths < 0 ? -tenths : tenths) % 10;
    return part == 0 ? fmt::format("{}万", whole) : fmt::format("{}.{}万", whole, part);
}

void HallScene::Build() {
    auto& director = engine::Director::getInstance();
    auto root = engine::LayoutLoader::createNode(RESOURCE_FILENAME, director.getVisibleSize());
    using B = engine::LayoutBinder;
    // Fills the member pointers from the elements' names. The nodes stay owned by the tree that
    // addChild takes over next, so the pointers last as long as the hall keeps that tree.
    B(*root, RESOURCE_FILENAME)
        .bind({B::Bound("user_face_img", nullptr, _FaceImg), B::Bound("user_name_text", nullptr, _NameText),
               B::Bound("user_score_text", nullptr, _ScoreText),
               B::Bound("user_wealth_text", nullptr, _WealthText),
               B::Bound("room_card_text", nullptr, _RoomCardText),
               B::Bound("hall_tip_text", nullptr, _TipText),
               B::Bound("ordinary_room_btn", nullptr, _OrdinaryBtn),
               B::Bound("match_room_btn", nullptr, _MatchBtn),
               B::Bound("create_box_btn", nullptr, _CreateBoxBtn),
               B::Bound("settings_btn", nullptr, _SettingsBtn), B::Bound("rules_btn", nullptr, _RulesBtn)});
    addChild(std::move(root));

    // A room is entered once the hall's scene is replaced; the handlers only ask.
    _OrdinaryBtn->addClickEventListener([this](engine::ui::Widget*) {
        // An action may be left empty, and calling an empty std::function throws, so each is
        // tested first.
        if (_actions.enterOrdinary) _actions.enterOrdinary();
    });
    _MatchBtn->addClickEventListener([this](engine::ui::Widget*) {
        if (_actions.enterMatch) _actions.enterMatch();
    });
    _CreateBoxBtn->addClickEventListener([this](engine::ui::Widget*) { OnCreateBoxBtn(); });
    _SettingsBtn->addClickEventListener([this](engine::ui::Widget*) { OnSettingsBtn(); });
    _RulesBtn->addClickEventListener([this](engine::ui::Widget*) { OnRulesBtn(); });
    // Has to come before the box-number button, which is placed under this one when it exists.
    if (_actions.lookOn) {
        // Under the how-to-play and settings buttons, the same size as the first, flush with the
        // screen's right as the second: beside them, or right under, a 4:3 hall has no room.
        auto look = engine::ui::Button::create("images/game_base/btn_lookon_n.png",
                                               "images/game_base/btn_lookon_p.png",
                                               "images/game_base/btn_lookon_d.png");
        look->setName("lookon_btn");
        look->addClickEventListener([this](engine::ui::Widget*) {
            if (_actions.lookOn) _actions.lookOn();
        });
        _LookOnBtn = AddSideButton(_RulesBtn, std::move(look));
    }
    if (_actions.enterBox) {
        // The dark pill of the table's top bar, titled: under the look-on button, in the same column.
        auto box = engine::ui::Button::create("images/game_base/top_bar_bg.png");
        box->setName("box_number_btn");
        box->setScale9Enabled(true);
        box->setCapInsets({22, 0, 186, 44});
        box->setContentSize({176, 56});
        box->setTitleText("输入包厢号");
        box->setTitleFontSize(26);
        box->setTitleColor({250, 240, 210});
        box->addClickEventListener([this](engine::ui::Widget*) { OnBoxNumberBtn(); });
        // Without a look-on button this one moves up into its place, under the how-to-play button.
        _BoxNumberBtn = AddSideButton(_LookOnBtn ? _LookOnBtn : _RulesBtn, std::move(box));
    }

    _keyListener = engine::EventListenerKeyboard::create();
    _keyListener->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Back) OnBackKey();
    };
    // Tied to this node in the scene graph; onExit takes the listener out again.
    director.getEventDispatcher().addEventListenerWithSceneGraphPriority(_keyListener, this);
}

// Needs the rules and settings buttons bound, and `above` in the same parent as they are, because
// the rectangles are read in parent coordinates and the new button is added to the rules button's
// parent. The returned pointer is not an owner.
engine::ui::Button* HallScene::AddSideButton(engine::ui::Button* above,
                                             std::shared_ptr<engine::ui::Button> button) {
    // With the anchor at the middle of the right edge, x is the button's right side and y its
    // centre line.
    button->setAnchorPoint({1, 0.5f});
    button->setScale(_RulesBtn->getScale());
    const float height = button->getContentSize().height * button->getScale();
    const engine::Rect settings = _SettingsBtn->getBoundingBox();
    const engine::Rect over = above->getBoundingBox();
    const float gap = above == _RulesBtn ? 28 : 16;
    // Half the scaled height turns the gap between edges into a centre position: at scale 1 a
    // 56-high button under the look-on button has its centre 16 + 28 = 44 below that button's
    // lower edge.
    button->setPosition({settings.origin.x + settings.size.width, over.origin.y - gap - height / 2});
    // Replaces the position just set. Here the distance runs from centre to centre, the scaled
    // height of the how-to-play button plus 28, so the new button's own height plays no part.
    if (above == _RulesBtn)  // as it always stood: from the middle of the how-to-play button
        button->setPosition({settings.origin.x + settings.size.width,
                             over.origin.y + over.size.height / 2 -
                                 _RulesBtn->getContentSize().height * _RulesBtn->getScale() - 28});
    button->setTouchEnabled(true);
    auto* made = button.get();
    _RulesBtn->getParent()->addChild(std::move(button));
    return made;
}

void HallScene::onExit() {
    if (_keyListener) {
        // The director can already be gone at shutdown; asking for it this way avoids making a new
        // one just to remove a listener.
        if (auto* d = engine::Director::instanceIfAlive())
            d->getEventDispatcher().removeEventListener(_keyListener);
        _keyListener.reset();
    }
    engine::Layer::onExit();
}

// Copies the user, so GetUser stays valid after the caller's object is gone. Room cards are
// written out in full, without the 万 shortening that score and wealth get.
void HallScene::SetUser(const HallUser& user) {
    _user = user;
    _FaceImg->loadTexture(FaceImage(user.faceId));
    _NameText->setString(user.nickName);
    _ScoreText->setString(FormatFigure(user.score));
    _WealthText->setString(FormatFigure(user.wealth));
    _RoomCardText->setString(std::to_string(user.roomCards));
}

std::string HallScene::FormatOnline(uint32_t online) {
    return fmt::format("当前在线 {} 人", FormatFigure(online));
}

void HallScene::SetOnline(uint32_t online) {
    // Made on first use and reused afterwards, so repeated counts change one line and do not stack
    // new ones.
    if (!_OnlineText) {
        // Beside the tip, in its font and colour, a line above it.
        auto text =
            engine::ui::Text::create(FormatOnline(online), _TipText->getFontName(), _TipText->getFontSize());
        text->setName("hall_online_text");
        text->setTextColor(_TipText->getTextColor());
        text->setAnchorPoint(_TipText->getAnchorPoint());
        // With the tip at y 40 and 24 high, the line lands at 40 + 24 + 8 = 72. It is placed once
        // and does not follow a tip that changes later.
        text->setPosition(_TipText->getPosition().x,
                          _TipText->getPosition().y + _TipText->getContentSize().height + 8);
        _OnlineText = text.get();
        _TipText->getParent()->addChild(std::move(text));
    }
    _OnlineText->setString(FormatOnline(online));
}

std::string HallScene::OnlineLine() const {
    return _OnlineText ? _OnlineText->getString() : std::string();
}

std::string HallScene::FormatBotLevel(const std::string& level) {
    return "机器人: " + level;
}

void HallScene::SetBotLevel(const std::string& level) {
    // An empty level hides the line but keeps the element for the next level; if none was made
    // yet, nothing is created.
    if (level.empty()) {
        if (_BotText) _BotText->setVisible(false);
        return;
    }
    if (!_BotText) {
        // In the tip's font and colour, under the user's panel at its left edge: clear of the
        // rooms' tiles, the title and the right-hand buttons at every shape.
        auto text = engine::ui::Text::create("", _TipText->getFontName(), _TipText->getFontSize());
        text->setName("hall_bots_text");
        text->setTextColor(_TipText->getTextColor());
        // Anchored at its top left corner, so the text hangs down from the point worked out below.
        text->setAnchorPoint({0, 1});
        // The panel is looked up by name and may be missing; the face image, which is bound, then
        // serves as the reference.
        const engine::Node* panel = findByName("user_info_bg");
        const engine::Node* user = panel ? panel : _FaceImg;
        const engine::Rect box = user->getBoundingBox();
        // The panel and the tip may have different parents, so the point, 16 in from the left edge
        // and 8 below the bottom, goes through world coordinates into the space of the tip's
        // parent.
        const engine::Vec2 at = _TipText->getParent()->convertToNodeSpace(
            user->getParent()->convertToWorldSpace({box.origin.x + 16, box.origin.y - 8}));
        text->setPosition(at.x, at.y);
        _BotText = text.get();
        _TipText->getParent()->addChild(std::move(text));
    }
    _BotText->setVisible(true);
    _BotText->setString(FormatBotLevel(level));
}

// A hidden line still holds its last level, so visibility is tested too; otherwise the old level
// would be reported after SetBotLevel("").
std::string HallScene::BotLine() const {
    return _BotText && _BotText->isVisible() ? _BotText->getString() : std::string();
}

void HallScene::ShowWatchList(std::vector<WatchRow> rows, std::function<void(uint32_t)> pick,
                              std::function<void()> onClose) {
    // While a list is open a second call is dropped whole: its rows do not replace the ones shown
    // and its callbacks never run.
    if (!getParent() || getParent()->findByName(WatchListLayer::NAME)) return;
    getParent()->addChild(WatchListLayer::create(std::move(rows), std::move(pick), std::move(onClose)), 10);
}

BoxNumberLayer* HallScene::BoxDialog() const {
    // Looked up afresh each time rather than stored, so a dialog that has closed itself leaves no
    // stale pointer behind.
    return getParent() ? dynamic_cast<BoxNumberLayer*>(getParent()->findByName(BoxNumberLayer::NAME))
                       : nullptr;
}

void HallScene::OnBoxNumberBtn() {
    // The dialog becomes the hall's sibling, so BoxDialog can find it and a second press does
    // nothing while it is open.
    if (!getParent() || BoxDialog()) return;
    getParent()->addChild(BoxNumberLayer::create([this](uint32_t box, bool lookOn) {
                              if (_actions.enterBox) _actions.enterBox(box, lookOn);
                          }),
                          10);
}

void HallScene::OnSettingsBtn() {
    // One settings dialog at a time.
    if (getParent() && getParent()->findByName(HallSettingsLayer::NAME)) return;
    auto dialog = HallSettingsLayer::create();
    if (getParent()) getParent()->addChild(std::move(dialog), 10);
}

void HallScene::OnRulesBtn() {
    // The table's own page, one at a time; it closes itself.
    if (!getParent() || getParent()->findByName(tuk::TukRulesLayer::NAME)) return;
    try {
        // The page is created before addChild is entered, so a layout failure leaves the scene as
        // it was; it costs the user this page and the hall goes on.
        getParent()->addChild(tuk::TukRulesLayer::create(), 10);
    } catch (const engine::LayoutError& e) {
        LogError("HallScene: no how-to-play page: {}", e.what());
    }
}

void HallScene::OnCreateBoxBtn() {
    // The add-in's entry puts its dialog over the running scene, the hall's.
    CreateGameBox();
}

void HallScene::OnBackKey() {
    // A dialog over the hall has the key first; with one open, the hall stays.
    if (auto* scene = getParent()) {
        // The hall's siblings are checked by type, not by name, so a new dialog derived from
        // DialogBase is covered without a change here. Hidden ones do not hold the key.
        for (const auto& child : scene->getChildren())
            if (child.get() != this && child->isVisible() && dynamic_cast<DialogBase*>(child.get())) return;
    }
    // The box may be answered after the hall has gone (a room entered meanwhile).
    std::weak_ptr<engine::Node> self = weak_from_this();
    // The answer comes later through the callback, so quitting is decided there and not when show
    // returns.
    host::MessageBoxLayer::show(STRING_HALL_QUIT, host::MSGBOX_TYPE_OK_CANCEL, [self](host::MessageBox& box) {
        auto hall = std::static_pointer_cast<HallScene>(self.lock());
        // The locked pointer keeps the hall alive while `quit` runs, even if that call takes the
        // hall's scene down.
        if (hall && box.getResult() == host::MSGBOX_RESULT_OK && hall->_actions.quit) hall->_actions.quit();
    });
}

}  // namespace hall
