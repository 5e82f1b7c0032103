/*
 * Builds node trees and timelines from JSON text, and reports a bad document as a LayoutError that
 * names the source and the place in it. The text is parsed, documentRoot() checks the outer object
 * and picks out "root" or "timeline", and Builder or buildTimeline() turns that value into
 * objects. Both read JSON objects through Obj, which notes the keys asked for so that finish() can
 * refuse the rest; a reader must therefore ask for each key it accepts before finish() runs.
 * Loading a node tree also builds the timeline, only to check it. Documents loaded by file name go
 * through a static cache that has no lock.
 */
#include "engine/LayoutLoader.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/Director.h"
#include "engine/EditBox.h"
#include "engine/ImageView.h"
#include "engine/ListView.h"
#include "engine/LoadingBar.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Text.h"
#include "engine/TextField.h"

namespace engine {

namespace {

using json = nlohmann::json;
// Default bounds of the number readers, meaning no limit of the key's own; checkedNumber() still
// applies its general one.
constexpr float kInf = std::numeric_limits<float>::infinity();

// One per load, handed by reference through the whole build, so the node count covers the entire
// tree and not one branch.
struct Context {
    std::string source;
    size_t nodes = 0;
};

// Gives messages such as "main.json: root.children[2]: missing 'type'". Being noreturn, it can end
// a function that returns a value.
[[noreturn]] void fail(const Context& ctx, const std::string& where, const std::string& what) {
    throw LayoutError(fmt::format("{}: {}: {}", ctx.source, where, what));
}

// An image as the file names it: isFrame picks the PLIST resource type, otherwise the name is a
// LOCAL file.
struct ImageRef {
    std::string name;
    bool isFrame = false;
};

// A JSON object whose keys are read through typed accessors; finish() rejects keys nobody read,
// so a misspelt key is an error rather than a silently ignored setting. Each key asked for is
// looked up once; the keys found are counted (an object has a few), so finish() needs no search
// unless some key was not read.
class Obj {
public:
    // Keeps references to the JSON value and the context, so both must outlive this object.
    Obj(const json& j, const Context& ctx, std::string where) : _j(j), _ctx(ctx), _where(std::move(where)) {
        if (!_j.is_object()) fail(_ctx, _where, "expected an object");
        _read.reserve(_j.size());
    }
    const std::string& where() const { return _where; }
    // The value of the key, or null when the object has none; the key counts as read.
    const json* get(const char* k) {
        auto it = _j.find(k);
        if (it == _j.end()) return nullptr;
        // The address of the value stands for its key. The document is const while it is read, so
        // addresses stay put and comparing them saves comparing strings.
        const json* v = &*it;
        // Keys are often asked for twice, by has() and then by a reader. Counting "size" twice in
        // an object holding "size" and "sise" would make 2 reads of 2 keys, and finish() would
        // miss the misspelt one.
        if (std::find(_read.begin(), _read.end(), v) == _read.end()) _read.push_back(v);
        return v;
    }
    bool has(const char* k) { return get(k) != nullptr; }
    // For keys that must be there. The exception for a missing one comes from the JSON library and
    // is no LayoutError, so callers in this file test has() first.
    const json& raw(const char* k) {
        if (const json* v = get(k)) return *v;
        return _j.at(k);  // throws, as a missing key always did
    }
    [[noreturn]] void bad(const char* k, const std::string& what) const {
        fail(_ctx, _where, fmt::format("'{}' {}", k, what));
    }

    // The default is returned without a range check, so it may lie outside lo and hi; the bounds
    // hold only for values written in the file.
    float number(const char* k, float def, float lo = -kInf, float hi = kInf) {
        const json* v = get(k);
        if (!v) return def;
        return checkedNumber(*v, k, lo, hi);
    }
    int integer(const char* k, int def, int lo = std::numeric_limits<int>::min(),
                int hi = std::numeric_limits<int>::max()) {
        const json* p = get(k);
        if (!p) return def;
        const json& v = *p;
        // A number written with a fraction or exponent, even 3.0, is stored as floating point and
        // refused here.
        if (!v.is_number_integer()) bad(k, "must be a whole number");
        // Read wider than int, so that 3000000000 meets the range check instead of being cut down
        // to an int first.
        const auto x = v.get<long long>();
        if (x < lo || x > hi) bad(k, fmt::format("must be between {} and {}", lo, hi));
        return int(x);
    }
    bool boolean(const char* k, bool def) {
        const json* v = get(k);
        if (!v) return def;
        if (!v->is_boolean()) bad(k, "must be true or false");
        return v->get<bool>();
    }
    std::string string(const char* k, const std::string& def = {}) {
        const json* v = get(k);
        if (!v) return def;
        if (!v->is_string()) bad(k, "must be a string");
        return v->get<std::string>();
    }
    // The key must be present, as raw() is used. The bounds apply to each element, and a wrong
    // count is refused rather than padded or cut.
    std::vector<float> numbers(const char* k, size_t n, float lo = -kInf, float hi = kInf) {
        const json& v = raw(k);
        if (!v.is_array() || v.size() != n) bad(k, fmt::format("must be an array of {} numbers", n));
        std::vector<float> out;
        for (const json& e : v) out.push_back(checkedNumber(e, k, lo, hi));
        return out;
    }
    std::optional<Vec2> vec2(const char* k) {
        if (!has(k)) return std::nullopt;
        auto v = numbers(k, 2);
        return Vec2{v[0], v[1]};
    }
    std::optional<Size> size(const char* k) {
        if (!has(k)) return std::nullopt;
        // The lower bound of 0 covers both width and height; vec2() has none, as positions may be
        // negative.
        auto v = numbers(k, 2, 0.f);
        return Size{v[0], v[1]};
    }
    std::optional<Rect> rect(const char* k) {
        if (!has(k)) return std::nullopt;
        auto v = numbers(k, 4);
        // Checked apart from the array, since x and y may be negative while the width and height
        // may not.
        if (v[2] < 0 || v[3] < 0) bad(k, "must have a width and height of 0 or more");
        return Rect{v[0], v[1], v[2], v[3]};
    }
    std::optional<Color4B> color(const char* k) {
        const json* p = get(k);
        if (!p) return std::nullopt;
        const json& v = *p;
        if (!v.is_array() || (v.size() != 3 && v.size() != 4)) bad(k, "must be [r, g, b] or [r, g, b, a]");
        // Alpha starts at 255, so [255, 128, 0] is opaque and a fourth number overrides it.
        uint8_t c[4] = {255, 255, 255, 255};
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number_integer() || v[i].get<long long>() < 0 || v[i].get<long long>() > 255)
                bad(k, "components must be whole numbers from 0 to 255");
            c[i] = uint8_t(v[i].get<int>());
        }
        return Color4B{c[0], c[1], c[2], c[3]};
    }
    // "a.png" and {"file": "a.png"} mean the same, while {"frame": "a.png"} names a sprite frame.
    // These small objects are not read through Obj, so the size test is what refuses extra keys in
    // them.
    std::optional<ImageRef> image(const char* k) {
        const json* p = get(k);
        if (!p) return std::nullopt;
        const json& v = *p;
        if (v.is_string()) return ImageRef{v.get<std::string>(), false};
        if (v.is_object() && v.size() == 1 && v.contains("frame") && v["frame"].is_string())
            return ImageRef{v["frame"].get<std::string>(), true};
        if (v.is_object() && v.size() == 1 && v.contains("file") && v["file"].is_string())
            return ImageRef{v["file"].get<std::string>(), false};
        bad(k, "must be a file name or {\"frame\": name} or {\"file\": name}");
    }
    void finish() const {
        // _read holds each key found just once, so equal sizes prove that every key was read and
        // the search below can be skipped.
        if (_read.size() == _j.size()) return;
        for (auto it = _j.begin(); it != _j.end(); ++it) {
            if (std::find(_read.begin(), _read.end(), &*it) == _read.end())
                fail(_ctx, _where, fmt::format("unknown key '{}'", it.key()));
        }
    }

private:
    float checkedNumber(const json& v, const char* k, float lo, float hi) const {
        if (!v.is_number()) bad(k, "must be a number");
        const double d = v.get<double>();
        // The finite test is needed on its own, because a NaN would pass each of the comparisons.
        // The cap of 1e7 is below 2^24, up to which a float holds whole numbers exactly.
        if (!std::isfinite(d) || d < lo || d > hi || std::fabs(d) > 1e7) bad(k, "is out of range");
        return float(d);
    }

    const json& _j;
    const Context& _ctx;
    std::string _where;
    std::vector<const json*> _read;  // the values of the keys read, each once
};

ui::TextureResType resType(const ImageRef& r) {
    return r.isFrame ? ui::TextureResType::PLIST : ui::TextureResType::LOCAL;
}
// An absent image becomes an empty name, so loaders that take several names can be called without
// a branch for each.
std::string imageName(const std::optional<ImageRef>& r) {
    return r ? r->name : std::string{};
}

Color3B rgb(Color4B c) {
    return {c.r, c.g, c.b};
}

// Maps a word in the file to an enum value. Only an absent key gives the default; a word outside
// the choices is an error, so a misspelling cannot pass as the default.
template <class T>
T pick(Obj& o, const char* k, std::initializer_list<std::pair<const char*, T>> choices, T def) {
    if (!o.has(k)) return def;
    const std::string v = o.string(k);
    for (auto& [name, value] : choices) {
        if (v == name) return value;
    }
    o.bad(k, fmt::format("has no meaning '{}'", v));
}

// Reads a node's "layout" object into a rule, or gives nothing when there is none. The checks at
// the end make sure that each axis is fixed in one way only.
std::optional<LayoutRule> layoutRule(Obj& node, const Context& ctx) {
    if (!node.has("layout")) return std::nullopt;
    Obj o(node.raw("layout"), ctx, node.where() + ".layout");
    LayoutRule r;
    // Leaves the field unset when the key is absent, which is what the counts below rely on; the 0
    // given as default is therefore never used.
    auto opt = [&](const char* k, std::optional<float>& out, float lo = -kInf, float hi = kInf) {
        if (o.has(k)) out = o.number(k, 0, lo, hi);
    };
    opt("left", r.left);
    opt("right", r.right);
    opt("xPercent", r.xPercent, -10, 10);
    opt("hcenter", r.hcenter);
    opt("bottom", r.bottom);
    opt("top", r.top);
    opt("yPercent", r.yPercent, -10, 10);
    opt("vcenter", r.vcenter);
    opt("widthPercent", r.widthPercent, 0, 10);
    opt("heightPercent", r.heightPercent, 0, 10);
    r.stretchWidth = o.boolean("stretchWidth", false);
    r.stretchHeight = o.boolean("stretchHeight", false);
    r.cover = o.boolean("cover", false);
    // Unknown keys are reported before the combinations are judged, so a misspelt "rigth" is named
    // as such instead of causing a puzzling message about placing.
    o.finish();
    // Counts the horizontal placings given. Stretching needs left and right and nothing else, so
    // exactly 2; otherwise at most 1 is allowed. {"left": 10, "right": 20} gives 2 and is refused
    // unless stretchWidth is true.
    const int h =
        int(r.left.has_value()) + r.right.has_value() + r.xPercent.has_value() + r.hcenter.has_value();
    const int v =
        int(r.bottom.has_value()) + r.top.has_value() + r.yPercent.has_value() + r.vcenter.has_value();
    if (r.stretchWidth ? !(r.left && r.right && h == 2) : h > 1)
        fail(ctx, o.where(),
             "place horizontally by one of left / right / xPercent / hcenter (stretchWidth: left and right)");
    if (r.stretchHeight ? !(r.bottom && r.top && v == 2) : v > 1)
        fail(ctx, o.where(),
             "place vertically by one of bottom / top / yPercent / vcenter (stretchHeight: bottom and top)");
    // A rule that counts as empty is answered like a missing "layout".
    if (r.empty()) return std::nullopt;
    return r;
}

// Builds the tree by recursion: build() makes a node from its type, applies the settings shared by
// all types, then calls itself for each child. The context carries the node count across the
// calls.
class Builder {
public:
    explicit Builder(Context& ctx) : _ctx(ctx) {}

    std::shared_ptr<Node> build(const json& j, const std::string& where, int depth) {
        // The root has depth 0. Stopping here, before any work on the node, also bounds the
        // recursion of build() and children().
        if (depth > LayoutLoader::MAX_DEPTH) fail(_ctx, where, "nested too deeply");
        // Counted before comparing, so a tree of exactly MAX_NODES nodes still passes.
        if (++_ctx.nodes > LayoutLoader::MAX_NODES) fail(_ctx, where, "too many nodes");
        if (!j.is_object()) fail(_ctx, where, "expected an object");
        // The name goes into every message about this node, so read it first.
        std::string name;
        if (j.contains("name")) {
            if (!j["name"].is_string()) fail(_ctx, where, "'name' must be a string");
            name = j["name"].get<std::string>();
        }
        // Gives "root.children[1] ('ready_btn')". Paths of children are built on this text, so a
        // message deep in the tree shows the names of the nodes above it.
        const std::string here = name.empty() ? where : fmt::format("{} ('{}')", where, name);
        Obj n(j, _ctx, here);
        const std::string type = n.string("type");
        // The name was taken from the raw JSON above, so it is asked for once more only to mark
        // the key as read.
        n.has("name");

        // The type's own settings come first and the common ones after. A widget has thus stopped
        // following its image or text by the time common() gives it the size from the file.
        std::shared_ptr<Node> result = make(type, n);
        result->setName(name);
        common(n, *result);
        children(n, *result, here, depth);
        // Must come last: make(), common() and children() each read their share of the keys from
        // the same Obj.
        n.finish();
        return result;
    }

private:
    // Each branch reads only the keys of its own type. One that belongs to another type stays
    // unread and is refused by finish(), so a "title" on a Text is an error.
    std::shared_ptr<Node> make(const std::string& type, Obj& n) {
        if (type.empty()) fail(_ctx, n.where(), "missing 'type'");
        if (type == "Node") return Node::create();
        if (type == "Layer") return Layer::create();
        // Opaque black until common() applies a "color" from the file.
        if (type == "LayerColor") return LayerColor::create({0, 0, 0, 255});
        if (type == "Sprite") {
            auto s = Sprite::create();
            // Without an image the sprite is left as create() made it.
            if (auto img = n.image("image")) {
                if (img->isFrame)
                    s->setSpriteFrame(img->name);
                else
                    s->setTexture(img->name);
            }
            s->setFlippedX(n.boolean("flipX", false));
            s->setFlippedY(n.boolean("flipY", false));
            return s;
        }
        if (type == "ImageView") {
            auto v = ui::ImageView::create();
            if (auto img = n.image("image")) v->loadTexture(img->name, resType(*img));
            if (n.boolean("scale9", false)) v->setScale9Enabled(true);
            if (auto r = n.rect("capInsets")) v->setCapInsets(*r);
            widget(n, *v);
            return v;
        }
        if (type == "Button") {
            auto b = ui::Button::create();
            auto normal = n.image("normal");
            auto pressed = n.image("pressed");
            auto disabled = n.image("disabled");
            // A missing pressed or disabled image goes in as an empty name with the normal image's
            // resource type, or LOCAL when there is no normal image either.
            const auto t = normal ? resType(*normal) : ui::TextureResType::LOCAL;
            b->loadTextureNormal(imageName(normal), normal ? resType(*normal) : t);
            b->loadTexturePressed(imageName(pressed), pressed ? resType(*pressed) : t);
            b->loadTextureDisabled(imageName(disabled), disabled ? resType(*disabled) : t);
            b->setTitleText(n.string("title"));
            b->setTitleFontName(n.string("titleFont"));
            b->setTitleFontSize(n.number("titleFontSize", 14.f, 1.f, 500.f));
            if (auto c = n.color("titleColor")) b->setTitleColor(rgb(*c));
            b->setScale9Enabled(n.boolean("scale9", false));
            if (auto r = n.rect("capInsets")) b->setCapInsets(*r);
            widget(n, *b);
            return b;
        }
        if (type == "Text") {
            auto t = ui::Text::create();
            t->setFontName(n.string("font"));
            t->setFontSize(n.number("fontSize", 20.f, 1.f, 500.f));
            if (auto c = n.color("textColor")) t->setTextColor(*c);
            t->setTextHorizontalAlignment(pick(n, "hAlign",
                                               {std::pair{"left", ui::TextHAlignment::LEFT},
                                                {"center", ui::TextHAlignment::CENTER},
                                                {"right", ui::TextHAlignment::RIGHT}},
                                               ui::TextHAlignment::LEFT));
            t->setTextVerticalAlignment(pick(n, "vAlign",
                                             {std::pair{"top", ui::TextVAlignment::TOP},
                                              {"center", ui::TextVAlignment::CENTER},
                                              {"bottom", ui::TextVAlignment::BOTTOM}},
                                             ui::TextVAlignment::TOP));
            t->setString(n.string("text"));
            if (auto s = n.size("areaSize")) t->setTextAreaSize(*s);
            widget(n, *t);
            return t;
        }
        if (type == "TextAtlas") {
            auto a = ui::TextAtlas::create();
            const std::string start = n.string("startChar", "0");
            // size() counts bytes, so a character that takes several in UTF-8, such as "é", is
            // refused along with longer strings.
            if (start.size() != 1) n.bad("startChar", "must be one character");
            // Tested before reading because integer() does not range-check its default: a missing
            // width would otherwise go through as 0, though the lowest width a file may give is 1.
            if (!n.has("charMap") || !n.has("itemWidth") || !n.has("itemHeight"))
                fail(_ctx, n.where(), "a TextAtlas needs 'charMap', 'itemWidth' and 'itemHeight'");
            a->setProperty(n.string("text"), n.string("charMap"), n.integer("itemWidth", 0, 1, 4096),
                           n.integer("itemHeight", 0, 1, 4096), start[0]);
            widget(n, *a);
            return a;
        }
        if (type == "LoadingBar") {
            auto b = ui::LoadingBar::create();
            if (auto img = n.image("image")) b->loadTexture(img->name, resType(*img));
            b->setPercent(n.number("percent", 0.f, 0.f, 100.f));
            b->setDirection(pick(n, "direction",
                                 {std::pair{"left", ui::LoadingBar::Direction::LEFT},
                                  {"right", ui::LoadingBar::Direction::RIGHT}},
                                 ui::LoadingBar::Direction::LEFT));
            b->setScale9Enabled(n.boolean("scale9", false));
            widget(n, *b);
            return b;
        }
        if (type == "CheckBox") {
            auto c = ui::CheckBox::create();
            auto bg = n.image("background");
            auto bgSel = n.image("backgroundSelected");
            auto cross = n.image("cross");
            auto bgDis = n.image("backgroundDisabled");
            auto crossDis = n.image("crossDisabled");
            // loadTextures() takes a single resource type for all five names, and the background's
            // decides it; with no background it is LOCAL.
            const auto t = bg ? resType(*bg) : ui::TextureResType::LOCAL;
            c->loadTextures(imageName(bg), imageName(bgSel), imageName(cross), imageName(bgDis),
                            imageName(crossDis), t);
            c->setSelected(n.boolean("selected", false));
            widget(n, *c);
            return c;
        }
        if (type == "Panel") {
            auto p = ui::Layout::create();
            // Reads the background keys that a Panel shares with the ListView below.
            panel(n, *p);
            widget(n, *p);
            return p;
        }
        if (type == "ListView") {
            auto l = ui::ListView::create();
            panel(n, *l);
            l->setItemsMargin(n.number("itemsMargin", 0.f, 0.f, 10000.f));
            l->setGravity(pick(n, "gravity",
                               {std::pair{"left", ui::ListView::Gravity::LEFT},
                                {"right", ui::ListView::Gravity::RIGHT},
                                {"center", ui::ListView::Gravity::CENTER_HORIZONTAL}},
                               ui::ListView::Gravity::CENTER_HORIZONTAL));
            widget(n, *l);
            return l;
        }
        if (type == "TextField") {
            auto f = ui::TextField::create();
            f->setPlaceHolder(n.string("placeholder"));
            f->setFontName(n.string("font"));
            f->setFontSize(n.number("fontSize", 20.f, 1.f, 500.f));
            if (auto c = n.color("textColor")) f->setTextColor(*c);
            if (auto c = n.color("placeholderColor")) f->setPlaceHolderColor(*c);
            // The limit is switched on only when the key is there; even a "maxLength" of 0
            // switches it on.
            if (n.has("maxLength")) {
                f->setMaxLengthEnabled(true);
                f->setMaxLength(size_t(n.integer("maxLength", 0, 0, 100000)));
            }
            f->setPasswordEnabled(n.boolean("password", false));
            f->setString(n.string("text"));
            widget(n, *f);
            return f;
        }
        if (type == "EditBox") {
            auto e = std::make_shared<ui::EditBox>();
            // Switched off whether or not the file gives a size, unlike the other widgets, where
            // widget() does it only for a "size".
            e->ignoreContentAdaptWithSize(false);
            if (auto img = n.image("background")) e->setBackgroundImage(img->name, resType(*img));
            e->setPlaceHolder(n.string("placeholder"));
            e->setFontName(n.string("font"));
            e->setFontSize(n.number("fontSize", 20.f, 1.f, 500.f));
            if (auto c = n.color("textColor")) e->setFontColor(*c);
            // Unlike for a TextField, the length is passed on even when the key is absent, and is
            // then 0.
            e->setMaxLength(size_t(n.integer("maxLength", 0, 0, 100000)));
            e->setText(n.string("text"));
            widget(n, *e);
            return e;
        }
        // An unknown type stops the load; no plain node is put in its place.
        fail(_ctx, n.where(), fmt::format("unknown node type '{}'", type));
    }

    // Settings shared by all widgets. Each is applied only if its key is present, so a widget type
    // keeps its own defaults, and the fallback values in these calls are never used.
    void widget(Obj& n, ui::Widget& w) {
        if (n.has("touchEnabled")) w.setTouchEnabled(n.boolean("touchEnabled", false));
        if (n.has("enabled")) w.setEnabled(n.boolean("enabled", true));
        if (n.has("swallowTouches")) w.setSwallowTouches(n.boolean("swallowTouches", true));
        // A size given in the file is the widget's; without one it follows its image or text.
        if (n.has("size")) w.ignoreContentAdaptWithSize(false);
    }

    void panel(Obj& n, ui::Layout& p) {
        if (auto c = n.color("backgroundColor")) {
            // The background colour is split: rgb() drops the alpha, so it is passed on separately
            // as the opacity of the background alone.
            p.setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
            p.setBackGroundColor(rgb(*c));
            p.setBackGroundColorOpacity(c->a);
        }
        if (auto img = n.image("backgroundImage")) p.setBackGroundImage(img->name, resType(*img));
        if (auto r = n.rect("backgroundCapInsets")) p.setBackGroundImageCapInsets(*r);
        if (n.has("clipping")) p.setClippingEnabled(n.boolean("clipping", false));
    }

    // Settings that any node may have. It runs after make(), so what it sets here, such as size
    // and opacity, has the last word over the type's own setup.
    void common(Obj& n, Node& node) {
        node.setTag(n.integer("tag", Node::INVALID_TAG));
        if (auto a = n.vec2("anchor")) node.setAnchorPoint(*a);
        if (auto s = n.size("size")) node.setContentSize(*s);
        if (auto p = n.vec2("position")) node.setPosition(*p);
        // One number scales both axes and a pair scales x and y apart. A value that is neither
        // reaches numbers(), which reports it.
        if (n.has("scale")) {
            const json& s = n.raw("scale");
            if (s.is_number()) {
                // Read again through number() for the range check; the first look was only at its
                // kind.
                const float v = n.number("scale", 1.f, -1000.f, 1000.f);
                node.setScale(v);
            } else {
                auto v = n.numbers("scale", 2, -1000.f, 1000.f);
                node.setScale(v[0], v[1]);
            }
        }
        node.setVisible(n.boolean("visible", true));
        if (n.has("opacity")) node.setOpacity(uint8_t(n.integer("opacity", 255, 0, 255)));
        if (auto c = n.color("color")) {
            node.setColor(rgb(*c));
            // An explicit "opacity" wins over the colour's alpha. [255, 0, 0, 128] alone gives
            // opacity 128, but with "opacity": 200 it stays 200. An alpha of 255, which is also
            // what three components give, changes nothing.
            if (c->a != 255 && !n.has("opacity")) node.setOpacity(c->a);
        }
        node.setLocalZOrder(n.integer("z", 0, -100000, 100000));
        if (n.has("cascadeOpacity")) node.setCascadeOpacityEnabled(n.boolean("cascadeOpacity", false));
        if (n.has("cascadeColor")) node.setCascadeColorEnabled(n.boolean("cascadeColor", false));
        // A node without "layout" gets an empty optional here.
        node.setLayoutRule(layoutRule(n, _ctx));
    }

    // Builds the children in file order and hands each to its parent once its own subtree is
    // complete.
    void children(Obj& n, Node& node, const std::string& here, int depth) {
        if (!n.has("children")) return;
        const json& list = n.raw("children");
        if (!list.is_array()) n.bad("children", "must be an array");
        // A list view takes its children as items, through a call of its own, and those must be
        // widgets. A Sprite directly inside a ListView is therefore an error, while inside a Panel
        // it is fine.
        auto* listView = dynamic_cast<ui::ListView*>(&node);
        for (size_t i = 0; i < list.size(); ++i) {
            auto child = build(list[i], fmt::format("{}.children[{}]", here, i), depth + 1);
            if (listView) {
                auto item = std::dynamic_pointer_cast<ui::Widget>(child);
                if (!item)
                    fail(_ctx, here,
                         fmt::format("list items must be widgets, child {} is a {}", i, child->typeName()));
                listView->pushBackCustomItem(std::move(item));
            } else {
                node.addChild(std::move(child));
            }
        }
    }

    Context& _ctx;
};

// Turns the JSON library's exceptions into a LayoutError, so that callers have one type of error
// to catch for a bad document.
json parse(const std::string& text, const Context& ctx) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        fail(ctx, "document", fmt::format("not valid JSON ({})", e.what()));
    }
}

// The result refers into doc, which must outlive it, or to a shared null when the key is missing.
// An absent member and one written as null thus look the same to callers.
const json& documentRoot(const json& doc, const Context& ctx, const char* key) {
    if (!doc.is_object()) fail(ctx, "document", "expected an object");
    // Both "format" and "version" may be left out; they are checked only when present.
    if (doc.contains("format") && doc["format"] != "tuk-layout")
        fail(ctx, "document", "'format' must be \"tuk-layout\"");
    if (doc.contains("version") && doc["version"] != 1)
        fail(ctx, "document", "unsupported 'version' (this loader reads 1)");
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& k = it.key();
        // Accepts "root" and "timeline" whichever of them was asked for, as one file may hold
        // both.
        if (k != "format" && k != "version" && k != "root" && k != "timeline")
            fail(ctx, "document", fmt::format("unknown key '{}'", k));
    }
    // Static, so that the reference returned stays valid after the call. The test before doc[key]
    // is needed because indexing a const object with a missing key is undefined.
    static const json none;
    if (!doc.contains(key)) return none;
    return doc[key];
}

// An empty result means the file could not be read; it is thrown as a LayoutError like a bad
// document.
std::string readFile(const std::string& file) {
    auto text = ResourceHooks::readTextFile(file);
    if (!text) throw LayoutError(fmt::format("{}: cannot be read", file));
    return *text;
}

// The kind of value follows from the track's property: a Vec2 for position and scale, a float for
// opacity, a bool for visible and an ImageValue for image.
Timeline::Value keyValue(Timeline::Property p, const json& v, const Context& ctx, const std::string& where) {
    auto number = [&](const json& x) -> float {
        // The type is tested first, since get<double>() on a string would throw the library's own
        // exception without the place in the document.
        if (!x.is_number() || !std::isfinite(x.get<double>()) || std::fabs(x.get<double>()) > 1e7)
            fail(ctx, where, "'value' must be a finite number");
        return x.get<float>();
    };
    switch (p) {
        case Timeline::Property::Position:
            if (!v.is_array() || v.size() != 2) fail(ctx, where, "a position 'value' is [x, y]");
            return Vec2{number(v[0]), number(v[1])};
        case Timeline::Property::Scale:
            // A single number scales both axes: 2 becomes (2, 2).
            if (v.is_number()) return Vec2{number(v), number(v)};
            if (!v.is_array() || v.size() != 2) fail(ctx, where, "a scale 'value' is a number or [sx, sy]");
            return Vec2{number(v[0]), number(v[1])};
        case Timeline::Property::Opacity: {
            const float o = number(v);
            if (o < 0 || o > 255) fail(ctx, where, "an opacity 'value' is from 0 to 255");
            return o;
        }
        case Timeline::Property::Visible:
            if (!v.is_boolean()) fail(ctx, where, "a visible 'value' is true or false");
            return v.get<bool>();
        case Timeline::Property::Image:
            if (v.is_string()) return Timeline::ImageValue{v.get<std::string>(), false};
            if (v.is_object() && v.size() == 1 && v.contains("frame") && v["frame"].is_string())
                return Timeline::ImageValue{v["frame"].get<std::string>(), true};
            if (v.is_object() && v.size() == 1 && v.contains("file") && v["file"].is_string())
                return Timeline::ImageValue{v["file"].get<std::string>(), false};
            fail(ctx, where, "an image 'value' is a file name, {\"frame\": name} or {\"file\": name}");
    }
    // Each case above returns or fails, so this is reached only by a value outside the listed
    // properties.
    fail(ctx, where, "unknown property");
}

// Reads the "timeline" member. A missing one gives an empty timeline, so callers get an object
// either way.
std::shared_ptr<Timeline> buildTimeline(const json& j, Context& ctx) {
    if (j.is_null()) return Timeline::createEmpty();
    Obj t(j, ctx, "timeline");
    const float fps = t.number("fps", 60.f, 1.f, 1000.f);
    // Counted in frames, and the upper bound for all starts, ends and key frames below. When it is
    // left out it is 0, and only frame 0 is then accepted.
    const int duration = t.integer("duration", 0, 0, 1000000);
    std::map<std::string, Timeline::Animation> animations;
    if (t.has("animations")) {
        const json& list = t.raw("animations");
        if (!list.is_array()) t.bad("animations", "must be an array");
        for (size_t i = 0; i < list.size(); ++i) {
            Obj a(list[i], ctx, fmt::format("timeline.animations[{}]", i));
            const std::string name = a.string("name");
            if (name.empty()) fail(ctx, a.where(), "needs a 'name'");
            const int start = a.integer("start", 0, 0, duration);
            // The start is the lower bound of the end. With a duration of 60, an animation giving
            // neither runs from 0 to 60, and one with start 20 and end 10 is refused.
            const int end = a.integer("end", duration, start, duration);
            a.finish();
            // emplace() leaves an existing entry alone and reports false, so a repeated name is an
            // error and does not replace the first.
            if (!animations.emplace(name, Timeline::Animation{start, end}).second)
                fail(ctx, a.where(), fmt::format("animation '{}' is defined twice", name));
        }
    }
    std::vector<Timeline::Track> tracks;
    if (t.has("tracks")) {
        const json& list = t.raw("tracks");
        if (!list.is_array()) t.bad("tracks", "must be an array");
        for (size_t i = 0; i < list.size(); ++i) {
            Obj tr(list[i], ctx, fmt::format("timeline.tracks[{}]", i));
            Timeline::Track track;
            track.node = tr.string("node");
            track.property = pick(tr, "property",
                                  {std::pair{"position", Timeline::Property::Position},
                                   {"scale", Timeline::Property::Scale},
                                   {"opacity", Timeline::Property::Opacity},
                                   {"visible", Timeline::Property::Visible},
                                   {"image", Timeline::Property::Image}},
                                  Timeline::Property::Position);
            // pick() has already answered Position for a missing key, so the absence has to be
            // caught here, before any value is read as a position.
            if (!tr.has("property")) fail(ctx, tr.where(), "needs a 'property'");
            if (!tr.has("keys") || !tr.raw("keys").is_array())
                fail(ctx, tr.where(), "needs 'keys', an array");
            const json& keys = tr.raw("keys");
            // One below the first frame, so that a key on frame 0 passes. Frames must strictly
            // rise: 0, 10, 10 fails at the third key.
            int last = -1;
            for (size_t k = 0; k < keys.size(); ++k) {
                Obj key(keys[k], ctx, fmt::format("{}.keys[{}]", tr.where(), k));
                Timeline::Key kf;
                kf.frame = key.integer("frame", 0, 0, duration);
                // integer() gave 0 for a missing frame, which looks like a real frame 0; only
                // has() tells them apart.
                if (!key.has("frame")) fail(ctx, key.where(), "needs a 'frame'");
                if (kf.frame <= last) fail(ctx, key.where(), "frames must ascend");
                last = kf.frame;
                if (!key.has("value")) fail(ctx, key.where(), "needs a 'value'");
                kf.value = keyValue(track.property, key.raw("value"), ctx, key.where());
                // Keys tween unless the file says false.
                kf.tween = key.boolean("tween", true);
                key.finish();
                track.keys.push_back(std::move(kf));
            }
            tr.finish();
            tracks.push_back(std::move(track));
        }
    }
    t.finish();
    return std::make_shared<Timeline>(fps, duration, std::move(tracks), std::move(animations));
}

}  // namespace

namespace {

// The parsed documents of the layout files read lately, with the text they were parsed from: a
// view that builds the same layout again (a dialog each round) parses it once, and a file whose
// text changed is parsed again. Main thread only, as every layout load.
std::shared_ptr<const json> parseCached(const std::string& text, const std::string& sourceName,
                                        const Context& ctx) {
    // The text is kept beside its document because equality of the whole text, not a file time,
    // decides whether the document is still good.
    struct Entry {
        std::string text;
        std::shared_ptr<const json> doc;
    };
    static std::unordered_map<std::string, Entry> cache;
    if (auto it = cache.find(sourceName); it != cache.end() && it->second.text == text) return it->second.doc;
    // Parsed before the cache is touched: if this throws, the entry for an earlier text of the
    // file remains.
    auto doc = std::make_shared<const json>(parse(text, ctx));
    // A crude bound: at 64 entries all are dropped, even when this name is one of them. Documents
    // already handed out live on through their shared pointers.
    if (cache.size() >= 64) cache.clear();
    cache[sourceName] = Entry{text, doc};
    return doc;
}

// Builds the tree from a document that the caller keeps alive. The timeline is built first and
// discarded, so a broken one fails the load before any node is made.
std::shared_ptr<Node> buildFromDocument(const json& doc, Context& ctx) {
    const json& root = documentRoot(doc, ctx, "root");
    if (root.is_null()) fail(ctx, "document", "missing 'root'");
    // Check the timeline too, so that a broken one is reported when the layout is loaded.
    buildTimeline(documentRoot(doc, ctx, "timeline"), ctx);
    Builder b(ctx);
    return b.build(root, "root", 0);
}

}  // namespace

// Does the same as loading from a file, but parses on each call; sourceName serves only for error
// messages.
std::shared_ptr<Node> LayoutLoader::createNodeFromString(const std::string& text,
                                                         const std::string& sourceName) {
    Context ctx{sourceName};
    const json doc = parse(text, ctx);
    const json& root = documentRoot(doc, ctx, "root");
    if (root.is_null()) fail(ctx, "document", "missing 'root'");
    // Check the timeline too, so that a broken one is reported when the layout is loaded.
    buildTimeline(documentRoot(doc, ctx, "timeline"), ctx);
    Builder b(ctx);
    return b.build(root, "root", 0);
}

std::shared_ptr<Node> LayoutLoader::createNode(const std::string& file) {
    Context ctx{file};
    // The file is read each time and the cache saves only the parsing. Holding the pointer keeps
    // the document alive during the build, even if the cache is emptied meanwhile.
    const auto doc = parseCached(readFile(file), file, ctx);
    return buildFromDocument(*doc, ctx);
}

std::shared_ptr<Node> LayoutLoader::createNode(const std::string& file, Size size) {
    auto root = createNode(file);
    // Replaces any size the file gives the root, and must come before applyLayout() so that the
    // rules are worked out for the new size.
    root->setContentSize(size);
    applyLayout(*root);
    return root;
}

// Builds only the timeline: the "root" member may be missing and is not checked.
std::shared_ptr<Timeline> LayoutLoader::createTimelineFromString(const std::string& text,
                                                                 const std::string& sourceName) {
    Context ctx{sourceName};
    const json doc = parse(text, ctx);
    return buildTimeline(documentRoot(doc, ctx, "timeline"), ctx);
}

std::shared_ptr<Timeline> LayoutLoader::createTimeline(const std::string& file) {
    // Goes by way of the text and so past the document cache; each call reads and parses the file
    // again.
    return createTimelineFromString(readFile(file), file);
}

}  // namespace engine
