#include "tuk/views/TukSceneGame.h"

namespace tuk {

void TukSceneGame::Init() {
    BindLayout(RESOURCE_FILENAME, {});
}

}  // namespace tuk
