// Scenes and layers: the roots and the full-screen panes of the scene graph. A scene is the root
// the director runs; a layer is a plain node sized to the visible screen; a colour layer also
// fills its rectangle with one colour (the dimmed backdrop of dialogs, the table's felt).
#pragma once

#include "engine/Node.h"

namespace engine {

class Scene : public Node {
public:
    // Sized to the visible screen at creation; a window resize waiting for the next scene
    // (Director::resizeWindow) takes effect here.
    Scene();
    static std::shared_ptr<Scene> create() { return std::make_shared<Scene>(); }
    const char* typeName() const override { return "Scene"; }

    // Each scene says whether a window shows the frame rate over it (its module's setting), so
    // the counter comes and goes with the scene that asks for it. Off by default.
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;

private:
    bool _displayStats = false;
};

class Layer : public Node {
public:
    // Sized to the visible screen at creation, anchored at its bottom-left corner.
    Layer();
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }
    const char* typeName() const override { return "Layer"; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
};

// Draws its content rectangle in getColor() at getOpacity() (both times the cascade).
class LayerColor : public Layer {
public:
    LayerColor() : LayerColor(Color4B{0, 0, 0, 0}) {}
    explicit LayerColor(Color4B color);
    LayerColor(Color4B color, Size size);
    static std::shared_ptr<LayerColor> create(Color4B color) { return std::make_shared<LayerColor>(color); }
    static std::shared_ptr<LayerColor> create(Color4B color, Size size) {
        return std::make_shared<LayerColor>(color, size);
    }
    const char* typeName() const override { return "LayerColor"; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
};

}  // namespace engine
