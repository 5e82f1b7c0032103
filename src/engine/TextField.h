// Typed text. TextInput is the one door through which typed characters arrive: the backend (SDL
// text input, a device keyboard) calls TextInput::insertText / deleteBackward / returnKey, and
// they go to the widget that has the focus, if any. Two widgets take the focus when tapped:
// TextField, drawn by the engine's backend like a Text (placeholder while empty), and EditBox, the
// native text entry, which may also hand itself to a platform editor (NativeTextEntry) that draws
// and edits it natively; with no platform editor (headless), it is fed through TextInput too.
//
// Both count their maximum length in characters, not bytes: inserted text that does not fit is cut.
#pragma once

#include <memory>

#include "engine/Text.h"

namespace engine::ui {

class TextInputTarget {
public:
    virtual ~TextInputTarget();
    virtual void insertText(const std::string& utf8) = 0;
    virtual void deleteBackward() = 0;
    virtual void returnKey() = 0;
    // Focus was taken away (another field was tapped, or detach).
    virtual void onFocusLost() {}
};

struct TextInput {
    static TextInputTarget* focused();
    // Gives the focus to target (nullptr: nobody); the previous holder is told.
    static void setFocus(TextInputTarget* target);
    static void insertText(const std::string& utf8);
    static void deleteBackward();
    static void returnKey();
};

class TextField : public Widget, public TextInputTarget {
public:
    enum class EventType { ATTACH_WITH_IME, DETACH_WITH_IME, INSERT_TEXT, DELETE_BACKWARD };
    using Callback = std::function<void(TextField* sender, EventType type)>;

    TextField();
    ~TextField() override;
    static std::shared_ptr<TextField> create() { return std::make_shared<TextField>(); }
    static std::shared_ptr<TextField> create(std::string placeholder, std::string fontName, float fontSize);
    const char* typeName() const override { return "TextField"; }

    void setString(const std::string& text);  // cut to the maximum length
    const std::string& getString() const { return _text; }
    void setPlaceHolder(std::string p) { _placeholder = std::move(p); }
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceHolderColor(Color4B c) { _placeholderColor = c; }
    Color4B getPlaceHolderColor() const { return _placeholderColor; }
    void setTextColor(Color4B c) { _textColor = c; }
    Color4B getTextColor() const { return _textColor; }
    void setFontName(std::string f) { _fontName = std::move(f); }
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float s) { _fontSize = s; }
    float getFontSize() const { return _fontSize; }
    void setMaxLengthEnabled(bool on) { _maxLengthEnabled = on; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(size_t n) { _maxLength = n; }
    size_t getMaxLength() const { return _maxLength; }
    void setPasswordEnabled(bool on) { _password = on; }
    bool isPasswordEnabled() const { return _password; }
    // What to draw: the text (bullets for a password) or, when empty, the placeholder.
    std::string getDisplayString() const;

    void addEventListener(Callback cb) { _callback = std::move(cb); }
    void attachWithIME();
    void detachWithIME();
    bool isAttached() const { return TextInput::focused() == this; }

    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void returnKey() override;
    void onFocusLost() override;

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    void onReleasedInside() override;

private:
    void fire(EventType t);
    std::string _text, _placeholder, _fontName;
    float _fontSize = 20.f;
    Color4B _textColor;
    Color4B _placeholderColor{128, 128, 128, 255};
    bool _maxLengthEnabled = false;
    size_t _maxLength = 0;
    bool _password = false;
    Callback _callback;
};

}  // namespace engine::ui
