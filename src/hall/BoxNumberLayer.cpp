/*
 * Builds the hall's box-number dialog and turns the typed digits into a call of the `enter`
 * callback. Build makes the element tree and keeps plain pointers to the field and the notice,
 * which the other methods use unchecked, so a dialog has to come from create(), which runs Build.
 * Both entry buttons go through Submit, which parses the field and then either writes a refusal
 * into the notice or calls out with the number. Submit leaves the dialog open, so the receiver can
 * still answer through Refuse.
 */
#include "hall/BoxNumberLayer.h"

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/EditBox.h"
#include "engine/ImageView.h"
#include "engine/Text.h"

namespace hall {

namespace {

constexpr engine::Color4B kDark{90, 50, 20, 255};
constexpr engine::Color4B kRed{200, 40, 30, 255};

}  // namespace

BoxNumberLayer::BoxNumberLayer(Enter enter) : _enter(std::move(enter)) {
    setName(NAME);
}

// Counts bytes, so only six ASCII digits pass, and the result is at most 999999, which cannot
// overflow. "012345" gives 12345; "000000" gives 0, which Submit refuses just like malformed text.
uint32_t BoxNumberLayer::Parse(const std::string& text) {
    if (text.size() != kDigits) return 0;
    uint32_t box = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        box = box * 10 + uint32_t(c - '0');
    }
    return box;
}

const std::string& BoxNumberLayer::Number() const {
    return _field->getText();
}

const std::string& BoxNumberLayer::Notice() const {
    return _notice->getString();
}

void BoxNumberLayer::Refuse(const std::string& text) {
    _notice->setString(text);
}

void BoxNumberLayer::Submit(bool lookOn) {
    const uint32_t box = Parse(Number());
    if (box == 0) return Refuse(STRING_WRONG_NUMBER);
    // Cleared before the call, not after it: `_enter` may call Refuse straight away, and clearing
    // later would wipe that text.
    _notice->setString("");
    if (_enter) _enter(box, lookOn);
}

void BoxNumberLayer::Build() {
    const engine::Size screen = engine::Director::getInstance().getVisibleSize();
    // The message box's panel, centred: a title, the field, the notice line, two buttons.
    auto panel = engine::ui::ImageView::create("images/common/msgbox_bg.png");
    panel->setName("box_number_panel");
    panel->setPosition({screen.width / 2, screen.height / 2});
    panel->setTouchEnabled(true);
    const engine::Size size = panel->getContentSize();

    auto title = engine::ui::Text::create("输入包厢号", "", 32);
    title->setName("box_number_title");
    title->setTextColor(kDark);
    title->setPosition({size.width / 2, size.height - 50});
    panel->addChild(std::move(title));

    auto field = engine::ui::EditBox::create({420, 60}, "images/common/input_bg.png");
    field->setName("box_number_edit");
    field->setPlaceHolder("六位数字");
    field->setFontSize(32);
    field->setFontColor(kDark);
    field->setInputMode(engine::ui::EditBox::InputMode::NUMERIC);
    field->setPosition({size.width / 2, size.height - 125});
    field->setTouchEnabled(true);
    // Digits only, six at most: whatever else comes in (a paste, a platform keyboard) is taken out
    // again (a length cap alone would keep the first six characters, digits or not).
    engine::ui::EditBox::Delegate digitsOnly;
    // Rebuilds the text from its first six digits, so a pasted "12a3456789" becomes "123456". The
    // text is set only when it differs, so a text that already passes is left alone.
    digitsOnly.textChanged = [](engine::ui::EditBox* box, const std::string& text) {
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9' && digits.size() < kDigits) digits += c;
        if (digits != text) box->setText(digits);
    };
    field->setDelegate(std::move(digitsOnly));
    // The pointer is taken before the move, which empties `field`; from then on the panel owns the
    // field.
    _field = field.get();
    panel->addChild(std::move(field));

    auto notice = engine::ui::Text::create("", "", 24);
    notice->setName("box_number_notice_text");
    notice->setTextColor(kRed);
    notice->setPosition({size.width / 2, size.height - 190});
    _notice = notice.get();
    panel->addChild(std::move(notice));

    // 加入 on the dark pill, 观战 on the hall's own look-on face, side by side under the notice.
    auto join = engine::ui::Button::create("images/game_base/top_bar_bg.png");
    join->setName("box_join_btn");
    join->setScale9Enabled(true);
    // The 22 units left of this rectangle keep their shape, and the 186-wide middle stretches to
    // the content width.
    join->setCapInsets({22, 0, 186, 44});
    join->setContentSize({176, 66});
    join->setTitleText("加入");
    join->setTitleFontSize(30);
    join->setTitleColor({250, 240, 210});
    // The two buttons stand 110 either side of the panel's middle; half of this one's 176 is 88,
    // which leaves 22 up to the middle.
    join->setPosition({size.width / 2 - 110, 70});
    join->setTouchEnabled(true);
    join->addClickEventListener([this](engine::ui::Widget*) { Submit(false); });
    panel->addChild(std::move(join));

    auto watch =
        engine::ui::Button::create("images/game_base/btn_lookon_n.png", "images/game_base/btn_lookon_p.png",
                                   "images/game_base/btn_lookon_d.png");
    watch->setName("box_watch_btn");
    watch->setPosition({size.width / 2 + 110, 70});
    watch->setTouchEnabled(true);
    watch->addClickEventListener([this](engine::ui::Widget*) { Submit(true); });
    panel->addChild(std::move(watch));

    auto close = engine::ui::Button::create("images/common/btn_close_n.png", "images/common/btn_close_p.png",
                                            "images/common/btn_close_d.png");
    close->setName("box_number_close_btn");
    close->setPosition({size.width - 30, size.height - 30});
    close->setTouchEnabled(true);
    close->addClickEventListener([this](engine::ui::Widget*) { Close(); });
    panel->addChild(std::move(close));

    addChild(std::move(panel));
    // The base registers no back key by itself; without an argument the key does what the close
    // button does.
    addKeyBackListner();
}

}  // namespace hall
