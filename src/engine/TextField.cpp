/*
 * Routes keyboard input to the one focused target and lets TextField edit its UTF-8 string in
 * response. TextInput keeps that target in a single global pointer and forwards text, delete and
 * return to it, dropping them when nothing has focus. Focus changes go through setFocus, which
 * notifies the loser; destruction merely clears the pointer.
 */
#include "engine/TextField.h"

#include "engine/Utf8.h"

namespace engine::ui {

namespace {
// Does not own the target, so each destructor must clear it.
TextInputTarget* gFocus = nullptr;
}

TextInputTarget::~TextInputTarget() {
    // No onFocusLost here: the derived part is already destroyed.
    if (gFocus == this) gFocus = nullptr;
}

TextInputTarget* TextInput::focused() {
    return gFocus;
}

void TextInput::setFocus(TextInputTarget* target) {
    if (gFocus == target) return;
    TextInputTarget* old = gFocus;
    // Switched before the old target is told, so its handler already sees the new focus.
    gFocus = target;
    if (old) old->onFocusLost();
}

void TextInput::insertText(const std::string& utf8) {
    if (gFocus && !utf8.empty()) gFocus->insertText(utf8);
}

void TextInput::deleteBackward() {
    if (gFocus) gFocus->deleteBackward();
}

void TextInput::returnKey() {
    if (gFocus) gFocus->returnKey();
}

// ---------------------------------------------------------------- TextField

TextField::TextField() {
    setTouchEnabled(true);
}

TextField::~TextField() {
    // Done before the base destructor repeats it; no detach event fires.
    if (gFocus == this) gFocus = nullptr;
}

std::shared_ptr<TextField> TextField::create(std::string placeholder, std::string fontName, float fontSize) {
    auto f = create();
    f->_placeholder = std::move(placeholder);
    f->_fontName = std::move(fontName);
    f->_fontSize = fontSize;
    return f;
}

void TextField::setString(const std::string& text) {
    // The limit counts characters, not bytes. No event fires.
    _text = _maxLengthEnabled ? utf8::truncate(text, _maxLength) : text;
}

std::string TextField::getDisplayString() const {
    if (_text.empty()) return _placeholder;
    if (!_password) return _text;
    // One star per character, so multi-byte text does not show extra ones.
    return std::string(utf8::length(_text), '*');
}

void TextField::fire(EventType t) {
    if (_callback) {
        // The copy keeps the running function alive if the handler replaces the field's callback.
        auto cb = _callback;
        cb(this, t);
    }
}

void TextField::attachWithIME() {
    if (isAttached()) return;
    // Focus moves first, so the previous field's detach event precedes this attach event.
    TextInput::setFocus(this);
    fire(EventType::ATTACH_WITH_IME);
}

void TextField::detachWithIME() {
    if (isAttached()) TextInput::setFocus(nullptr);  // tells onFocusLost
}

void TextField::onFocusLost() {
    fire(EventType::DETACH_WITH_IME);
}

void TextField::insertText(const std::string& utf8) {
    std::string add = utf8;
    if (_maxLengthEnabled) {
        const size_t have = utf8::length(_text);
        // Also keeps the unsigned subtraction below from wrapping.
        if (have >= _maxLength) return;
        // With limit 5 and 3 characters present, "abcd" is cut to "ab".
        add = utf8::truncate(add, _maxLength - have);
    }
    if (add.empty()) return;
    _text += add;
    fire(EventType::INSERT_TEXT);
}

void TextField::deleteBackward() {
    // Nothing to delete means no event.
    if (_text.empty()) return;
    utf8::popBack(_text);
    fire(EventType::DELETE_BACKWARD);
}

void TextField::returnKey() {
    detachWithIME();
}

void TextField::onReleasedInside() {
    // Tapping a field that already has focus changes nothing.
    attachWithIME();
}

std::shared_ptr<Node> TextField::cloneSelf() const {
    auto f = std::make_shared<TextField>();
    f->copyWidgetProperties(*this);
    f->_text = _text;
    f->_placeholder = _placeholder;
    f->_fontName = _fontName;
    f->_fontSize = _fontSize;
    f->_textColor = _textColor;
    f->_placeholderColor = _placeholderColor;
    f->_maxLengthEnabled = _maxLengthEnabled;
    f->_maxLength = _maxLength;
    f->_password = _password;
    // The handler is shared by value and receives the clone as sender; focus is not carried over.
    f->_callback = _callback;
    return f;
}

}  // namespace engine::ui
