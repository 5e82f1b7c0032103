/*
 * Holds the text of a box and runs its editing session, which begins with a tap or beginEditing
 * and closes in onFocusLost. One platform editor, shared by the boxes, is opened and closed along
 * with the session. Typed and deleted characters go through setText, which applies the length
 * limit and reports changes to the delegate.
 */
#include "engine/EditBox.h"

#include "engine/Utf8.h"

namespace engine::ui {

namespace {
std::shared_ptr<NativeTextEntry>& platform() {
    static std::shared_ptr<NativeTextEntry> p;
    return p;
}
}  // namespace

void EditBox::setNativeTextEntry(std::shared_ptr<NativeTextEntry> p) {
    platform() = std::move(p);
}
NativeTextEntry* EditBox::nativeTextEntry() {
    return platform().get();
}

EditBox::EditBox() {
    setTouchEnabled(true);
}

EditBox::~EditBox() {
    // The platform editor must let go of us; the delegate is not told, since its owner is
    // probably what is destroying the box. The focus is dropped by ~TextInputTarget.
    if (_editing) {
        if (auto* p = nativeTextEntry()) p->close(*this);
    }
}

std::shared_ptr<EditBox> EditBox::create(Size size, const std::string& backgroundImage) {
    auto b = std::make_shared<EditBox>();
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(size);
    b->setBackgroundImage(backgroundImage);
    return b;
}

void EditBox::setBackgroundImage(const std::string& name, TextureResType type) {
    _background.load(name, type, "EditBox");
}

void EditBox::setText(const std::string& text) {
    std::string t = _maxLength > 0 ? utf8::truncate(text, _maxLength) : text;
    // Text that equals the current one after the cut is not reported, so a textChanged handler may
    // set the same text again without looping.
    if (t == _text) return;
    _text = std::move(t);
    if (_delegate.textChanged) _delegate.textChanged(this, _text);
}

void EditBox::beginEditing() {
    if (_editing) return;
    _editing = true;
    TextInput::setFocus(this);
    if (_delegate.editingDidBegin) _delegate.editingDidBegin(this);
    if (auto* p = nativeTextEntry()) p->open(*this);
}

void EditBox::endEditing() {
    if (!_editing) return;
    if (TextInput::focused() == this)
        TextInput::setFocus(nullptr);  // comes back through onFocusLost
    else
        onFocusLost();
}

void EditBox::onFocusLost() {
    if (!_editing) return;
    // Cleared before the calls below, so an endEditing made from close or editingDidEnd returns at
    // once and the end is told once.
    _editing = false;
    if (auto* p = nativeTextEntry()) p->close(*this);
    if (_delegate.editingDidEnd) _delegate.editingDidEnd(this);
}

void EditBox::insertText(const std::string& utf8) {
    std::string add = utf8;
    if (_maxLength > 0) {
        const size_t have = utf8::length(_text);
        // With a limit of 5, "abc" held and "xyz" typed, 2 are left and the text becomes "abcxy".
        // A full box returns here, which also keeps the unsigned subtraction below from wrapping.
        if (have >= _maxLength) return;
        add = utf8::truncate(add, _maxLength - have);
    }
    if (!add.empty()) setText(_text + add);
}

void EditBox::deleteBackward() {
    // Works on a copy: shortening _text itself would make setText see no change and tell nobody.
    std::string t = _text;
    utf8::popBack(t);
    setText(t);
}

void EditBox::returnKey() {
    if (_delegate.returnPressed) _delegate.returnPressed(this);
    // Every return kind ends typing here; what the box's owner does on return is its own choice.
    endEditing();
}

void EditBox::onReleasedInside() {
    beginEditing();
}

// The copy starts outside any editing session, and its text is set directly, so textChanged is not
// called.
std::shared_ptr<Node> EditBox::cloneSelf() const {
    auto b = std::make_shared<EditBox>();
    b->copyWidgetProperties(*this);
    b->_background = _background;
    b->_text = _text;
    b->_placeholder = _placeholder;
    b->_fontName = _fontName;
    b->_fontSize = _fontSize;
    b->_placeholderFontSize = _placeholderFontSize;
    b->_fontColor = _fontColor;
    b->_placeholderColor = _placeholderColor;
    b->_maxLength = _maxLength;
    b->_returnType = _returnType;
    b->_inputMode = _inputMode;
    b->_delegate = _delegate;
    return b;
}

}  // namespace engine::ui
