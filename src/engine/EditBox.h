// The native text entry: a box the user taps to type in, drawn and edited by the platform's own
// text editor when there is one (NativeTextEntry, installed by the backend), and otherwise fed
// through TextInput like a TextField. Its background image may be missing ("nil.png" is common);
// that only means no background.
#pragma once

#include <memory>

#include "engine/TextField.h"

namespace engine::ui {

class EditBox;

// The platform side. open() is called when the box is tapped, close() when typing ends; the
// platform reports typed text with EditBox::setText (or TextInput) and the end with
// EditBox::endEditing.
class NativeTextEntry {
public:
    virtual ~NativeTextEntry() = default;
    virtual void open(EditBox& box) = 0;
    virtual void close(EditBox& box) = 0;
};

class EditBox : public Widget, public TextInputTarget {
public:
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO };
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    struct Delegate {
        std::function<void(EditBox*)> editingDidBegin;
        std::function<void(EditBox*, const std::string&)> textChanged;
        std::function<void(EditBox*)> editingDidEnd;
        std::function<void(EditBox*)> returnPressed;
    };

    // nullptr: headless, no platform editor.
    static void setNativeTextEntry(std::shared_ptr<NativeTextEntry> platform);
    static NativeTextEntry* nativeTextEntry();

    EditBox();
    ~EditBox() override;
    static std::shared_ptr<EditBox> create(Size size, const std::string& backgroundImage = {});
    const char* typeName() const override { return "EditBox"; }

    void setBackgroundImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getBackgroundImage() const { return _background; }

    void setText(const std::string& text);  // cut to the maximum length; tells textChanged
    const std::string& getText() const { return _text; }
    void setPlaceHolder(std::string p) { _placeholder = std::move(p); }
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setFontName(std::string f) { _fontName = std::move(f); }
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float s) { _fontSize = s; }
    float getFontSize() const { return _fontSize; }
    void setFontColor(Color4B c) { _fontColor = c; }
    Color4B getFontColor() const { return _fontColor; }
    void setPlaceholderFontColor(Color4B c) { _placeholderColor = c; }
    Color4B getPlaceholderFontColor() const { return _placeholderColor; }
    void setPlaceholderFontSize(float s) { _placeholderFontSize = s; }
    float getPlaceholderFontSize() const {
        return _placeholderFontSize > 0 ? _placeholderFontSize : _fontSize;
    }
    // 0: no limit.
    void setMaxLength(size_t n) { _maxLength = n; }
    size_t getMaxLength() const { return _maxLength; }
    void setReturnType(KeyboardReturnType t) { _returnType = t; }
    KeyboardReturnType getReturnType() const { return _returnType; }
    void setInputMode(InputMode m) { _inputMode = m; }
    InputMode getInputMode() const { return _inputMode; }
    void setDelegate(Delegate d) { _delegate = std::move(d); }

    // Starts typing (as a tap does) and ends it.
    void beginEditing();
    void endEditing();
    bool isEditing() const { return _editing; }

    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void returnKey() override;
    void onFocusLost() override;

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    void onReleasedInside() override;

private:
    WidgetImage _background;
    std::string _text, _placeholder, _fontName;
    float _fontSize = 20.f;
    float _placeholderFontSize = 0.f;
    Color4B _fontColor;
    Color4B _placeholderColor{128, 128, 128, 255};
    size_t _maxLength = 0;
    KeyboardReturnType _returnType = KeyboardReturnType::DEFAULT;
    InputMode _inputMode = InputMode::ANY;
    Delegate _delegate;
    bool _editing = false;
};

}  // namespace engine::ui
