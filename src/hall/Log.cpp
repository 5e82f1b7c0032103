/*
 * Keeps one process-wide debug level, 0 until set, behind two functions.
 */
#include "hall/Log.h"

namespace hall {

namespace {
int& level() {
    static int value = 0;
    return value;
}
}  // namespace

int DebugLevel() {
    return level();
}

void SetDebugLevel(int value) {
    level() = value;
}

}  // namespace hall
