// Platform constants that the client passes to the host: the message box's types, default
// buttons, flags and results.
#pragma once

#include <cstdint>

namespace tuk::GameDefine {

inline constexpr uint32_t MSGBOX_TYPE_MASK = 0x0000000F;       // bits of the box type
inline constexpr uint32_t MSGBOX_DEF_MASK = 0x00000F00;        // bits of the default button
inline constexpr uint32_t MSGBOX_TYPE_OK = 0x00000001;         // an OK button
inline constexpr uint32_t MSGBOX_TYPE_OK_CANCEL = 0x00000002;  // OK and Cancel
inline constexpr uint32_t MSGBOX_DEFBUTTON1 = 0x00000100;      // the first button is the default
inline constexpr uint32_t MSGBOX_DEFBUTTON2 = 0x00000200;      // the second button is the default
inline constexpr uint32_t MSGBOX_NO_LAYER_COLOR = 0x00010000;  // no tinted layer behind the box
inline constexpr int MSGBOX_RESULT_OK = 1;
inline constexpr int MSGBOX_RESULT_CANCEL = 2;

}  // namespace tuk::GameDefine
