#include "engine/Scene.h"

#include "engine/Director.h"

namespace engine {

Scene::Scene() {
    // A new scene is laid out for the window as it is now, even after a resize that the running
    // scene sat out.
    Director::getInstance().layOutForWindow();
    setContentSize(Director::getInstance().getVisibleSize());
}

std::shared_ptr<Node> Scene::cloneSelf() const {
    auto n = std::make_shared<Scene>();
    n->copyNodeProperties(*this);
    return n;
}

Layer::Layer() {
    setContentSize(Director::getInstance().getVisibleSize());
}

std::shared_ptr<Node> Layer::cloneSelf() const {
    auto n = std::make_shared<Layer>();
    n->copyNodeProperties(*this);
    return n;
}

LayerColor::LayerColor(Color4B color) {
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
}

LayerColor::LayerColor(Color4B color, Size size) : LayerColor(color) {
    // Replaces the screen size that the Layer constructor has already set.
    setContentSize(size);
}

std::shared_ptr<Node> LayerColor::cloneSelf() const {
    auto n = std::make_shared<LayerColor>();
    n->copyNodeProperties(*this);
    return n;
}

}  // namespace engine
