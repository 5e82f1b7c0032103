/*
 * Holds the process-wide debug level that LogInfo checks on each call.
 */
#include "tuk/common/Log.h"

#include "tuk/config.h"

namespace tuk {

namespace {
int g_debugLevel = config::DEBUG;
}

int DebugLevel() {
    return g_debugLevel;
}
void SetDebugLevel(int level) {
    g_debugLevel = level;
}

}  // namespace tuk
