// The choices a person makes for the table in the hall's settings, kept in the app's persistent
// settings: the hand's order ("hand-order": 0 by value, as dealt, 1 by suit) and the card tracker
// ("card-tracker": 1 shows it; off by default), and whether the people looking on behind the
// user's chair may see its hand ("lookon-show-hand": 1 lets them; off by default, sent to the host
// as the table client comes to a table). The table reads them each time it lays out the hand or
// builds its views.
#pragma once

namespace tuk::TablePrefs {

inline constexpr const char* HAND_ORDER_KEY = "hand-order";
inline constexpr const char* CARD_TRACKER_KEY = "card-tracker";
inline constexpr const char* LOOKON_SHOW_HAND_KEY = "lookon-show-hand";
inline constexpr int HAND_BY_VALUE = 0;
inline constexpr int HAND_BY_SUIT = 1;

// True when the hand is to be shown by suit.
bool HandBySuit();
// True when the card tracker is to be shown.
bool TrackerOn();
// True when onlookers may see the user's hand.
bool ShowHandToLookers();
void SetShowHandToLookers(bool on);

}  // namespace tuk::TablePrefs
