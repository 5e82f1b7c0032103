/*
 * Works out how large text widgets are and which image cell each TextAtlas character uses; no
 * drawing happens here. Setters that change the string or font store the value and then call
 * updateAutoSize, for which autoSize supplies the size. Text gets that size from one process-wide
 * measurer or an estimate, TextAtlas from its cell size and string length.
 */
#include "engine/Text.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/Utf8.h"

namespace engine::ui {

namespace {
Text::Measurer& measurer() {
    // A local static is built on first use, so a measurer can be installed even during static
    // initialisation. It starts empty, which selects the estimate.
    static Text::Measurer m;
    return m;
}

Size estimate(const std::string& text, float fontSize) {
    float lineWidth = 0, width = 0;
    int lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Counting only the first byte of a UTF-8 sequence makes a multi-byte character count
        // once.
        if (utf8::isContinuation(c)) continue;
        if (c == '\n') {
            width = std::max(width, lineWidth);
            lineWidth = 0;
            ++lines;
            continue;
        }
        lineWidth += c < 0x80 ? fontSize * 0.55f : fontSize;
    }
    // The last line has no newline to close it, so it is compared here.
    width = std::max(width, lineWidth);
    return {width, text.empty() ? 0.f : fontSize * 1.25f * float(lines)};
}
}  // namespace

void Text::setMeasurer(Measurer m) {
    measurer() = std::move(m);
}

Size Text::measure(const std::string& text, const std::string& fontName, float fontSize) {
    if (measurer()) return measurer()(text, fontName, fontSize);
    return estimate(text, fontSize);
}

std::shared_ptr<Text> Text::create(std::string text, std::string fontName, float fontSize) {
    auto t = create();
    t->_fontName = std::move(fontName);
    t->_fontSize = fontSize;
    // Set last, so the size update sees the new font.
    t->setString(std::move(text));
    return t;
}

void Text::setString(std::string s) {
    _text = std::move(s);
    updateAutoSize();
}

size_t Text::getStringLength() const {
    return utf8::length(_text);
}

void Text::setFontName(std::string f) {
    _fontName = std::move(f);
    updateAutoSize();
}

void Text::setFontSize(float s) {
    // The comparison is written so that NaN also ends up as 1.
    _fontSize = s > 0 ? s : 1.f;
    updateAutoSize();
}

void Text::setTextAreaSize(Size s) {
    _areaSize = s;
    if (s.width > 0 || s.height > 0) {
        // Automatic sizing goes off first, so that the box and not the measured text decides the
        // content size. A zero area is only stored and does not turn it on again.
        ignoreContentAdaptWithSize(false);
        setContentSize(s);
    }
}

std::optional<Size> Text::autoSize() const {
    return getAutoRenderSize();
}

std::shared_ptr<Node> Text::cloneSelf() const {
    // Fields are copied one by one without the setters; a new field has to be added here too.
    auto t = std::make_shared<Text>();
    t->copyWidgetProperties(*this);
    t->_text = _text;
    t->_fontName = _fontName;
    t->_fontSize = _fontSize;
    t->_textColor = _textColor;
    t->_areaSize = _areaSize;
    t->_hAlign = _hAlign;
    t->_vAlign = _vAlign;
    return t;
}

// ---------------------------------------------------------------- TextAtlas

std::shared_ptr<TextAtlas> TextAtlas::create(const std::string& text, const std::string& charMapFile,
                                             int itemWidth, int itemHeight, char startChar) {
    auto a = create();
    a->setProperty(text, charMapFile, itemWidth, itemHeight, startChar);
    return a;
}

void TextAtlas::setProperty(const std::string& text, const std::string& charMapFile, int itemWidth,
                            int itemHeight, char startChar) {
    if (itemWidth <= 0 || itemHeight <= 0) {
        spdlog::error("TextAtlas: glyph size {} x {} is not usable", itemWidth, itemHeight);
        // Both sizes end up at least 1, so glyphRect can divide by them: 0 x 16 becomes 1 x 16.
        itemWidth = std::max(itemWidth, 1);
        itemHeight = std::max(itemHeight, 1);
    }
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _startChar = startChar;
    _charMap.load(charMapFile, TextureResType::LOCAL, "TextAtlas");
    setString(text);
}

void TextAtlas::setString(std::string s) {
    _text = std::move(s);
    updateAutoSize();
}

std::optional<Size> TextAtlas::autoSize() const {
    // Each byte takes one cell, so five characters of width 16 give 80.
    return Size{float(_itemWidth) * float(_text.size()), _text.empty() ? 0.f : float(_itemHeight)};
}

std::optional<Rect> TextAtlas::glyphRect(size_t i) const {
    // A label that never went through setProperty has cell size 0 and stops here.
    if (i >= _text.size() || !_charMap.frame || !_charMap.frame->texture || _itemWidth <= 0 ||
        _itemHeight <= 0)
        return std::nullopt;
    // Without the casts, bytes above 127 would be negative where char is signed.
    const int index = static_cast<unsigned char>(_text[i]) - static_cast<unsigned char>(_startChar);
    const auto& tex = *_charMap.frame->texture;
    // Whole division ignores a partial cell at the right or bottom edge.
    const int cols = tex.pixelsWide / _itemWidth;
    const int rows = tex.pixelsHigh / _itemHeight;
    if (index < 0 || cols <= 0 || index >= cols * rows) return std::nullopt;
    // With startChar '.', 16x16 cells and a 64x48 image, '3' has index 51 - 46 = 5; with 4 columns
    // that is column 1, row 1, at (16,16).
    return Rect(float(index % cols * _itemWidth), float(index / cols * _itemHeight), float(_itemWidth),
                float(_itemHeight));
}

std::shared_ptr<Node> TextAtlas::cloneSelf() const {
    auto a = std::make_shared<TextAtlas>();
    a->copyWidgetProperties(*this);
    a->_text = _text;
    a->_charMap = _charMap;
    a->_itemWidth = _itemWidth;
    a->_itemHeight = _itemHeight;
    a->_startChar = _startChar;
    return a;
}

}  // namespace engine::ui
