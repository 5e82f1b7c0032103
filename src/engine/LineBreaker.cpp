#include "engine/LineBreaker.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "engine/Utf8.h"

namespace engine {

namespace {

// Scripts written without spaces: a line may break before any of their characters.
bool breaksAnywhere(char32_t v) {
    return (v >= 0x2E80 && v <= 0x9FFF) || (v >= 0xAC00 && v <= 0xD7AF) || (v >= 0xF900 && v <= 0xFAFF) ||
           (v >= 0xFE30 && v <= 0xFE4F) || (v >= 0xFF00 && v <= 0xFFEF) || (v >= 0x20000 && v <= 0x3FFFF);
}

// Marks that stay with the character before them rather than start a line.
bool closingMark(char32_t v) {
    static constexpr char32_t kMarks[] = {
        U'，', U'。', U'、', U'；', U'：', U'！', U'？', U'）', U'」', U'』', U'】', U'》', U'〉', U'…',
        U'—',  U'．', U'”',  U'’',  U',',  U'.',  U';',  U':',  U'!',  U'?',  U')',  U']',  U'}',  U'%'};
    return std::find(std::begin(kMarks), std::end(kMarks), v) != std::end(kMarks);
}

bool isSpace(char32_t v) {
    return v == U' ' || v == U'\t' || v == 0x3000;
}

// Each code point's advance asked once: ASCII in a table, the rest in a map.
class Advances {
public:
    explicit Advances(const AdvanceOf& of) : _of(of) { _ascii.fill(-1.f); }
    float operator()(char32_t cp) {
        if (cp < 128) {
            float& a = _ascii[cp];
            if (a < 0) a = std::max(0.f, _of(cp));
            return a;
        }
        auto it = _other.find(cp);
        if (it == _other.end()) it = _other.emplace(cp, std::max(0.f, _of(cp))).first;
        return it->second;
    }
    float of(std::u32string_view s) {
        float w = 0;
        for (char32_t cp : s) w += (*this)(cp);
        return w;
    }

private:
    const AdvanceOf& _of;
    std::array<float, 128> _ascii;
    std::unordered_map<char32_t, float> _other;
};

// A word, a single character of a script without spaces (with the closing marks after it), or a
// space.
struct Unit {
    std::u32string text;
    bool space = false;
};

std::vector<Unit> unitsOf(std::u32string_view para) {
    std::vector<Unit> out;
    bool inWord = false;
    for (char32_t cp : para) {
        if (isSpace(cp)) {
            if (out.empty() || !out.back().space) out.push_back({U" ", true});
            inWord = false;
        } else if (closingMark(cp) && !out.empty() && !out.back().space) {
            out.back().text.push_back(cp);
            inWord = inWord && cp < 0x80;
        } else if (breaksAnywhere(cp)) {
            out.push_back({std::u32string(1, cp), false});
            inWord = false;
        } else if (cp < 0x20 || cp == 0x7F) {
            continue;  // control characters draw nothing
        } else {
            if (inWord)
                out.back().text.push_back(cp);
            else
                out.push_back({std::u32string(1, cp), false});
            inWord = true;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> breakLines(std::string_view text, float width, const AdvanceOf& advance,
                                    size_t maxLines, std::string_view ellipsis) {
    std::vector<std::string> out;
    if (maxLines == 0) return out;
    Advances adv(advance);
    struct Line {
        std::u32string text;
        float width = 0;
    };
    std::vector<Line> lines;
    // One line more than allowed tells that the text was cut.
    const auto full = [&] { return lines.size() > maxLines; };
    const std::u32string all = utf8::decode(text);
    const std::u32string_view whole(all);
    const float space = adv(U' ');

    size_t start = 0;
    while (start <= whole.size() && !full()) {
        size_t end = whole.find(U'\n', start);
        if (end == std::u32string_view::npos) end = whole.size();
        std::u32string_view para = whole.substr(start, end - start);
        if (!para.empty() && para.back() == U'\r') para.remove_suffix(1);
        start = end + 1;

        Line line;
        bool pendingSpace = false;
        bool any = false;
        const auto push = [&] {
            lines.push_back(std::move(line));
            line = Line{};
            any = true;
        };
        for (const Unit& u : unitsOf(para)) {
            if (full()) break;
            if (u.space) {
                pendingSpace = !line.text.empty();
                continue;
            }
            const float w = adv.of(u.text);
            const float gap = pendingSpace ? space : 0.f;
            pendingSpace = false;
            if (line.width + gap + w <= width) {
                if (gap > 0) {
                    line.text.push_back(U' ');
                    line.width += gap;
                }
                line.text += u.text;
                line.width += w;
                continue;
            }
            if (!line.text.empty()) push();
            if (w <= width) {
                line.text = u.text;
                line.width = w;
                continue;
            }
            // A word wider than a line: cut it where it has to be, at least one character a line.
            for (char32_t cp : u.text) {
                if (full()) break;
                const float a = adv(cp);
                if (!line.text.empty() && line.width + a > width) push();
                line.text.push_back(cp);
                line.width += a;
            }
        }
        if (!line.text.empty() || !any) lines.push_back(std::move(line));
        if (end == whole.size()) break;
    }
    // A text ending with '\n' has no empty line after it.
    while (lines.size() > 1 && lines.back().text.empty()) lines.pop_back();
    std::u32string mark = utf8::decode(ellipsis);
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        Line& last = lines.back();
        const float markWidth = adv.of(mark);
        while (!last.text.empty() && last.width + markWidth > width) {
            last.width -= adv(last.text.back());
            last.text.pop_back();
        }
        last.text += mark;
    }
    out.reserve(lines.size());
    for (const Line& l : lines) {
        std::string s;
        for (char32_t cp : l.text) utf8::append(s, cp);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace engine
