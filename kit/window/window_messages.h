#pragma once

#include "platform/message_queue.h"

// Window messages the kit sends to its windows' procedures in addition to
// the message layer's own. A window's HandleMessage may act on them; the
// rest go to its paint manager (MessageHandler) and then to the default
// processing of CWindowWnd::HandleMessage.
namespace kit {

using platform::LParam;
using platform::LResult;
using platform::MessageId;
using platform::WindowHandle;
using platform::WParam;

constexpr MessageId kSizeMessage = 0x0005;         // lparam: client width | height << 16 (device pixels)
constexpr MessageId kSetFocusMessage = 0x0007;     // the window got the keyboard focus
constexpr MessageId kKillFocusMessage = 0x0008;    // the window lost it
constexpr MessageId kPaintMessage = 0x000F;        // paint what changed (posted by the paint manager)
constexpr MessageId kWindowPosChangingMessage = 0x0046;  // lparam: const WindowPos*, the new place
constexpr MessageId kNcHitTestMessage = 0x0084;    // lparam: screen x | y << 16 (signed 16-bit each)
constexpr MessageId kKeyDownMessage = 0x0100;      // wparam: kit::Key, lparam: kit::Modifier bits
constexpr MessageId kTextInputMessage = 0x0102;    // wparam: const std::string* committed UTF-8 text
constexpr MessageId kCommandMessage = 0x0111;      // wparam: command id (menus)
constexpr MessageId kSysCommandMessage = 0x0112;   // wparam: kScMinimize or kScRestore
constexpr MessageId kMouseMoveMessage = 0x0200;    // lparam: client x | y << 16
constexpr MessageId kLButtonDownMessage = 0x0201;  // wparam: kit::Modifier bits, lparam as above
constexpr MessageId kLButtonUpMessage = 0x0202;
constexpr MessageId kLButtonDblClkMessage = 0x0203;
constexpr MessageId kRButtonUpMessage = 0x0205;
constexpr MessageId kMouseLeaveMessage = 0x02A3;

constexpr WParam kScMinimize = 0xF020;
constexpr WParam kScRestore = 0xF120;

// Results of kNcHitTestMessage.
constexpr LResult kHitClient = 1;
constexpr LResult kHitCaption = 2;

// Window style bits the kit reads (others are kept but mean nothing here).
constexpr uint32_t kStyleVisible = 0x10000000;

struct WindowPos {
  int x = 0, y = 0, cx = 0, cy = 0;  // screen position and size, device pixels
};

inline LParam PackPoint(int x, int y) {
  return static_cast<LParam>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}
inline int PointX(LParam packed) { return static_cast<int16_t>(packed & 0xFFFF); }
inline int PointY(LParam packed) { return static_cast<int16_t>((packed >> 16) & 0xFFFF); }

}  // namespace kit
