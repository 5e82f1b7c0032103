/*
 * Turns a node tree into ordered JSON and the JSON into text. dump() writes a node's common keys,
 * lets describeKind() add those of its class, runs the installed describers and then recurses into
 * the children; print() lays the result out by depth. Keys appear in the order they are assigned,
 * so moving an assignment changes the text of every dump. The describer list is the one state kept
 * between calls.
 */
#include "engine/SceneDump.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <fstream>
#include <ostream>
#include <vector>

#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/Director.h"
#include "engine/EditBox.h"
#include "engine/ImageView.h"
#include "engine/LoadingBar.h"
#include "engine/LogText.h"
#include "engine/Node.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SkeletonNode.h"
#include "engine/Sprite.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "engine/Utf8.h"
#include "engine/Widget.h"

namespace engine {

namespace {

using Json = SceneDump::Json;

// A static inside a function is built on first use, so a describer can be added even while other
// static objects are still being initialised.
std::vector<SceneDump::Describer>& describers() {
    static std::vector<SceneDump::Describer> list;
    return list;
}

// Hundredths, written as whole numbers when they are.
Json num(double v) {
    // JSON has no form for NaN or infinity, so they become null.
    if (!std::isfinite(v)) return nullptr;
    const double r = std::round(v * 100) / 100;
    // 0.128 gives 0.13, while 2.999 rounds to 3 and is written as 3, not 3.0; a tiny negative such
    // as -0.001 comes out as 0, not -0. The bound keeps the cast within long long and in the range
    // where a double holds whole numbers exactly.
    if (r == std::floor(r) && std::fabs(r) < 9e15) return static_cast<long long>(r);
    return r;
}
Json pair(double a, double b) {
    return Json::array({num(a), num(b)});
}

// Every string goes in through utf8::sanitize, so that a dump is always valid JSON.
void image(Json& out, const std::string& name, const SpriteFrame* frame) {
    if (name.empty()) return;
    out["image"] = utf8::sanitize(name);
    // Reached only for a named image, so a node that asks for no image is not reported as missing
    // one.
    if (!frame || ResourceHooks::isPlaceholder(frame->texture.get())) out["imageMissing"] = true;
}
void image(Json& out, const ui::WidgetImage& img) {
    image(out, img.name, img.frame.get());
}

void text(Json& out, const std::string& s) {
    if (!s.empty()) out["text"] = utf8::sanitize(s);
}

// The widget keys are added on their own, then the first matching class in the chain supplies the
// rest. A class derived from another one in the chain must be tested before its base, or the
// base's branch takes it.
void describeKind(const Node& node, Json& out) {
    if (auto* w = dynamic_cast<const ui::Widget*>(&node)) {
        out["enabled"] = w->isEnabled();
        out["touchEnabled"] = w->isTouchEnabled();
    }
    if (auto* s = dynamic_cast<const Sprite*>(&node)) {
        image(out, s->getImageName(), s->getSpriteFrame().get());
    } else if (auto* t = dynamic_cast<const ui::Text*>(&node)) {
        text(out, t->getString());
    } else if (auto* a = dynamic_cast<const ui::TextAtlas*>(&node)) {
        text(out, a->getString());
        image(out, a->getCharMap());
    } else if (auto* b = dynamic_cast<const ui::Button*>(&node)) {
        text(out, b->getTitleText());
        image(out, b->getNormalImage());
    } else if (auto* i = dynamic_cast<const ui::ImageView*>(&node)) {
        image(out, i->getImage());
    } else if (auto* bar = dynamic_cast<const ui::LoadingBar*>(&node)) {
        image(out, bar->getImage());
        out["percent"] = num(bar->getPercent());
    } else if (auto* c = dynamic_cast<const ui::CheckBox*>(&node)) {
        image(out, c->getBackgroundImage());
        out["selected"] = c->isSelected();
    } else if (auto* f = dynamic_cast<const ui::TextField*>(&node)) {
        // An empty field passes an empty string, so it gets no "text" key whatever its display
        // string would be.
        text(out, f->getString().empty() ? std::string() : f->getDisplayString());  // a password masked
        if (!f->getPlaceHolder().empty()) out["placeholder"] = utf8::sanitize(f->getPlaceHolder());
    } else if (auto* e = dynamic_cast<const ui::EditBox*>(&node)) {
        text(out, e->getText());
        if (!e->getPlaceHolder().empty()) out["placeholder"] = utf8::sanitize(e->getPlaceHolder());
        image(out, e->getBackgroundImage());
    } else if (auto* l = dynamic_cast<const ui::Layout*>(&node)) {
        image(out, l->getBackGroundImage());
    } else if (auto* k = dynamic_cast<const SkeletonNode*>(&node)) {
        out["skeleton"] = utf8::sanitize(k->getSkeletonName());
        if (!k->getSkeletonData()) out["skeletonMissing"] = true;
        out["movement"] = k->getMovementIndex();
        if (k->getMovementIndex() >= 0) {
            out["movementName"] = utf8::sanitize(k->getMovementName());
            out["loop"] = k->isLooping();
            out["movementTime"] = num(k->getMovementTime());
        }
        out["playing"] = k->isPlaying();
    }
}

Json dump(const Node& node) {
    Json out = Json::object();
    out["type"] = utf8::sanitize(node.typeName());
    out["name"] = utf8::sanitize(node.getName());
    out["tag"] = node.getTag();
    out["visible"] = node.isVisible();
    const Vec2 p = node.getPosition();
    out["position"] = pair(p.x, p.y);
    const Vec2 a = node.getAnchorPoint();
    out["anchor"] = pair(a.x, a.y);
    const Size s = node.getContentSize();
    out["size"] = pair(s.width, s.height);
    // An even scale is one number, such as 0.5; an uneven one is a pair, such as [1, 0.5].
    if (node.getScaleX() != 1.f || node.getScaleY() != 1.f) {
        out["scale"] = node.getScaleX() == node.getScaleY() ? num(node.getScaleX())
                                                            : pair(node.getScaleX(), node.getScaleY());
    }
    if (node.getLocalZOrder() != 0) out["z"] = node.getLocalZOrder();
    const Rect w = node.getWorldBoundingBox();
    out["world"] = Json::array({num(w.origin.x), num(w.origin.y), num(w.size.width), num(w.size.height)});
    out["opacity"] = node.getOpacity();
    if (node.getDisplayedOpacity() != node.getOpacity()) out["displayedOpacity"] = node.getDisplayedOpacity();
    const Color3B c = node.getColor();
    if (c.r != 255 || c.g != 255 || c.b != 255) out["color"] = Json::array({c.r, c.g, c.b});
    describeKind(node, out);
    // Describers see the keys written so far and may replace them, but a "children" key of theirs
    // is overwritten below. They must not add or clear describers from inside the call, since this
    // loop is walking that list.
    for (const auto& d : describers()) d(node, out);
    Json children = Json::array();
    for (const auto& child : node.getChildren()) children.push_back(dump(*child));
    out["children"] = std::move(children);
    return out;
}

}  // namespace

Json SceneDump::dumpNode(const Node& node) {
    return dump(node);
}

Json SceneDump::dumpRunningScene() {
    Json out = Json::object();
    out["format"] = "tuk-scene-dump";
    out["version"] = 1;
    auto& director = Director::getInstance();
    const Size v = director.getVisibleSize();
    out["visibleSize"] = pair(v.width, v.height);
    const Scene* scene = director.getRunningScene();
    // The key is written even when no scene runs, so a reader can test it for null.
    out["scene"] = scene ? dump(*scene) : Json(nullptr);
    return out;
}

namespace {

std::string scalar(const Json& j) {
    // Compact output with non-ASCII characters kept. The replace handler substitutes invalid UTF-8
    // where the default would throw, which matters for strings a describer added without
    // sanitizing.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// True for an array without nested arrays or objects, such as [10, 20], and also for an empty one.
bool flat(const Json& j) {
    if (!j.is_array()) return false;
    for (const Json& e : j)
        if (e.is_structured()) return false;
    return true;
}

// Objects and lists of nodes one entry a line; short lists of numbers on one line, as people read
// positions and sizes.
void print(const Json& j, int depth, std::string& out) {
    // At depth 0 entries are indented by two spaces and the closing bracket by none; at depth 1 by
    // four and two. The opening bracket gets no indent here, because the caller has already
    // written the key or the padding before it.
    const std::string pad(size_t(depth + 1) * 2, ' '), closePad(size_t(depth) * 2, ' ');
    if (j.is_object() && !j.empty()) {
        out += "{\n";
        size_t i = 0;
        for (auto it = j.begin(); it != j.end(); ++it, ++i) {
            out += pad + scalar(Json(it.key())) + ": ";
            print(it.value(), depth + 1, out);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += closePad + "}";
    } else if (j.is_array() && !j.empty() && !flat(j)) {
        out += "[\n";
        for (size_t i = 0; i < j.size(); ++i) {
            out += pad;
            print(j[i], depth + 1, out);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += closePad + "]";
    } else if (j.is_array()) {
        // Takes flat and empty arrays; an empty one prints as [].
        out += "[";
        for (size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + scalar(j[i]);
        out += "]";
    } else {
        // Besides plain values, an empty object ends up here and prints as {}.
        out += scalar(j);
    }
}

}  // namespace

std::string SceneDump::toText(const Json& dumped) {
    std::string out;
    print(dumped, 0, out);
    out += "\n";
    return out;
}

bool SceneDump::writeRunningScene(std::ostream& out) {
    out << toText(dumpRunningScene());
    return bool(out);
}

bool SceneDump::writeRunningScene(const std::string& path) {
    // Binary mode keeps each line end a single "\n" on every platform, so dumps from different
    // systems compare equal byte for byte.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !writeRunningScene(file)) {
        spdlog::error("SceneDump: cannot write {}", engine::Escaped(path));
        return false;
    }
    return true;
}

void SceneDump::addDescriber(Describer describer) {
    // An empty function is dropped here because dump() calls each describer unchecked, and calling
    // an empty std::function throws.
    if (describer) describers().push_back(std::move(describer));
}

void SceneDump::clearDescribers() {
    describers().clear();
}

}  // namespace engine
