/*
 * Reads the table's preferences from the persistent settings afresh on each call, so a change
 * shows at the next call, and writes the onlooker choice back.
 */
#include "tuk/models/TablePrefs.h"

#include "engine/UserDefault.h"

namespace tuk::TablePrefs {

bool HandBySuit() {
    // A stored number other than 1 counts as by value.
    return engine::UserDefault::instance().getIntegerForKey(HAND_ORDER_KEY, HAND_BY_VALUE) == HAND_BY_SUIT;
}

bool TrackerOn() {
    return engine::UserDefault::instance().getIntegerForKey(CARD_TRACKER_KEY, 0) != 0;
}

bool ShowHandToLookers() {
    return engine::UserDefault::instance().getIntegerForKey(LOOKON_SHOW_HAND_KEY, 0) != 0;
}

void SetShowHandToLookers(bool on) {
    auto& prefs = engine::UserDefault::instance();
    prefs.setIntegerForKey(LOOKON_SHOW_HAND_KEY, on ? 1 : 0);
    prefs.flush();
}

}  // namespace tuk::TablePrefs
