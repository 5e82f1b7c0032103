#include "tuk/views/TukScenePlayer.h"

namespace tuk {

void TukScenePlayer::Init() {
    BindLayout(RESOURCE_FILENAME, {});
}

}  // namespace tuk
