// Text widgets: Text, a string drawn in a font, and TextAtlas, a digit label drawn from a glyph
// image.
//
// The engine does not rasterise fonts. The backend installs a measurer (Text::setMeasurer) that
// gives the drawn size of a string; until then, and headless, an estimate is used: Latin
// characters half-ish an em wide, others (Chinese) a full em, lines 1.25 em high. With
// ignoreContentAdaptWithSize(true), the default, a Text's content size is its measured size.
//
// A TextAtlas glyph image holds equal cells of itemWidth x itemHeight pixels, left to right and
// then top to bottom, for consecutive characters from startChar on: with startChar '.', the cells
// are ". / 0 1 2 ... 9". Characters outside the image's cells are skipped when drawn.
#pragma once

#include <functional>
#include <optional>

#include "engine/Widget.h"

namespace engine::ui {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Text : public Widget {
public:
    using Measurer =
        std::function<Size(const std::string& text, const std::string& fontName, float fontSize)>;
    // nullptr restores the estimate.
    static void setMeasurer(Measurer m);
    static Size measure(const std::string& text, const std::string& fontName, float fontSize);

    Text() = default;
    static std::shared_ptr<Text> create() { return std::make_shared<Text>(); }
    static std::shared_ptr<Text> create(std::string text, std::string fontName, float fontSize);
    const char* typeName() const override { return "Text"; }

    void setString(std::string s);
    const std::string& getString() const { return _text; }
    size_t getStringLength() const;
    void setFontName(std::string f);
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float s);
    float getFontSize() const { return _fontSize; }
    // The colour of the glyphs (times the displayed node colour and opacity).
    void setTextColor(Color4B c) { _textColor = c; }
    Color4B getTextColor() const { return _textColor; }
    // A fixed box the text wraps in (width 0: no wrapping); also fixes the content size.
    void setTextAreaSize(Size s);
    Size getTextAreaSize() const { return _areaSize; }
    void setTextHorizontalAlignment(TextHAlignment a) { _hAlign = a; }
    TextHAlignment getTextHorizontalAlignment() const { return _hAlign; }
    void setTextVerticalAlignment(TextVAlignment a) { _vAlign = a; }
    TextVAlignment getTextVerticalAlignment() const { return _vAlign; }
    // The size the text takes when drawn.
    Size getAutoRenderSize() const { return measure(_text, _fontName, _fontSize); }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    std::optional<Size> autoSize() const override;

private:
    std::string _text;
    std::string _fontName;
    float _fontSize = 20.f;
    Color4B _textColor;
    Size _areaSize;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
};

class TextAtlas : public Widget {
public:
    TextAtlas() = default;
    static std::shared_ptr<TextAtlas> create() { return std::make_shared<TextAtlas>(); }
    static std::shared_ptr<TextAtlas> create(const std::string& text, const std::string& charMapFile,
                                             int itemWidth, int itemHeight, char startChar);
    const char* typeName() const override { return "TextAtlas"; }

    // A missing glyph image is logged; the label then draws placeholder boxes.
    void setProperty(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                     char startChar);
    void setString(std::string s);
    const std::string& getString() const { return _text; }
    const WidgetImage& getCharMap() const { return _charMap; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }
    char getStartChar() const { return _startChar; }
    // The cell of the glyph image (texture pixels, origin top-left) for character i of the
    // string, or nullopt when the image has no cell for it.
    std::optional<Rect> glyphRect(size_t i) const;

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    std::optional<Size> autoSize() const override;

private:
    std::string _text;
    WidgetImage _charMap;
    int _itemWidth = 0;
    int _itemHeight = 0;
    char _startChar = '0';
};

}  // namespace engine::ui
