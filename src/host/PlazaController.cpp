/*
 * Detaches the room-creation dialog from the running scene, and does nothing when either of them
 * is absent.
 */
#include "host/PlazaController.h"

#include "engine/Director.h"
#include "engine/Scene.h"

namespace host {

void CloseGameBoxDialog() {
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (!scene) return;
    if (engine::Node* dialog = scene->findByName(GAMEBOX_DIALOG_NAME)) dialog->removeFromParent();
}

}  // namespace host
