/*
 * Ties an object to a hidden window. The object's pointer is stored in the window's user data, or
 * failing that in a named property, and the static WndProc reads it back to pass each message to
 * OnRecvWndMsg before the default procedure. CreateWnd registers a class named for this object,
 * and CreateStaticWnd takes over a built-in static window's procedure. Uninitialize and the
 * destructor clear both stores before destroying the window, so messages that arrive during
 * destruction go to the default procedure only. The destructor also unregisters the class once the
 * window is gone.
 */
#include "framework/window/orrin_wnd_msg_processor.h"

#include <cstdint>
#include <cstdlib>

#include "framework/log/logger.h"
#include "framework/text/format.h"
#include "platform/clock.h"

namespace framework {

namespace {

const Logger g_log("OrrinWndMsgProcessor");

constexpr const char* kObjectProperty = "wnd_class";

platform::LParam ObjectValue(OrrinWndMsgProcessor* object) { return reinterpret_cast<platform::LParam>(object); }

}  // namespace

OrrinWndMsgProcessor::OrrinWndMsgProcessor() { MakeClassName(); }

OrrinWndMsgProcessor::~OrrinWndMsgProcessor() {
  if (m_wnd != nullptr) {
    // The derived part is already gone: the destroy notifications must not
    // reach OnRecvWndMsg.
    DetachFromWindow();
    platform::DestroyWindow(m_wnd);
    m_wnd = nullptr;
  }
  if (m_class_registered) platform::UnregisterWindowClass(m_class_name);
}

void OrrinWndMsgProcessor::MakeClassName() {
  // The field's address keeps two objects made in the same millisecond apart.
  m_class_name = FormatText("_ORRIN_WND_CLASS_%u_%lld", platform::TickCount(),
                            static_cast<long long>(reinterpret_cast<std::intptr_t>(&m_class_name)));
}

bool OrrinWndMsgProcessor::Initialize(bool use_static) {
  return (use_static ? CreateStaticWnd() : CreateWnd()) != nullptr;
}

platform::WindowHandle OrrinWndMsgProcessor::CreateWnd() {
  g_log.LogE("[OrrinClassRegister::OrrinClassRegister()][CreateWnd]");
  if (!platform::RegisterWindowClass(m_class_name, &OrrinWndMsgProcessor::WndProc)) {
    g_log.LogE("[OrrinClassRegister::OrrinClassRegister()][ClassRegister error][errorid %d][this %p]",
               platform::LastMessageError(), static_cast<const void*>(this));
  }
  m_class_registered = true;

  m_wnd = platform::CreateWindow(m_class_name, "");
  if (m_wnd == nullptr) {
    g_log.LogE("[OrrinWndMsgProcessor::CreateWnd()][CreateWnd error][errorid %d][this %p]",
               platform::LastMessageError(), static_cast<const void*>(this));
    return nullptr;
  }

  // Cleared so that the error read after a failure belongs to this call.
  platform::ClearMessageError();
  if (!platform::SetWindowUserData(m_wnd, ObjectValue(this))) {
    g_log.LogE("[OrrinWndMsgProcessor::CreateWnd()][SetWindowLongPtr error][errorid %d][this %p]",
               platform::LastMessageError(), static_cast<const void*>(this));
    // Fallback store; WndProc looks here when the user data reads zero.
    if (!platform::SetWindowProperty(m_wnd, kObjectProperty, ObjectValue(this))) {
      g_log.LogE("[OrrinWndMsgProcessor::CreateWnd()][SetProp error][errorid %d][this %p]",
                 platform::LastMessageError(), static_cast<const void*>(this));
      platform::DestroyWindow(m_wnd);
      m_wnd = nullptr;
      // With neither store set, no message could reach the object, so the process ends.
      std::exit(-1);
    }
  }
  // The layer's windows are never shown, so there is nothing to hide or paint.
  return m_wnd;
}

platform::WindowHandle OrrinWndMsgProcessor::CreateStaticWnd() {
  // An existing live window is reused; a new one is made only when there is none.
  if (m_wnd == nullptr || !platform::IsWindow(m_wnd)) {
    m_wnd = platform::CreateWindow(platform::kStaticClassName, m_class_name);
  }
  if (platform::IsWindow(m_wnd)) {
    // Replacing the procedure and storing the pointer together make the window route its messages
    // to this object.
    platform::SetWindowProcedure(m_wnd, &OrrinWndMsgProcessor::WndProc);
    platform::SetWindowUserData(m_wnd, ObjectValue(this));
  }
  if (m_wnd == nullptr) return nullptr;

  platform::ClearMessageError();
  if (!platform::SetWindowUserData(m_wnd, ObjectValue(this))) {
    platform::DestroyWindow(m_wnd);
    m_wnd = nullptr;
    std::exit(-1);
  }
  return m_wnd;
}

bool OrrinWndMsgProcessor::Uninitialize() {
  g_log.LogT("[OrrinWndMsgProcessor::Uninitialize()][Uninitialize][m_wnd %u][this %p]",
             reinterpret_cast<std::uintptr_t>(m_wnd), static_cast<const void*>(this));
  DetachFromWindow();
  // The object is already detached even when this fails, so the kept window no longer forwards
  // messages.
  if (!platform::DestroyWindow(m_wnd)) return false;
  m_wnd = nullptr;
  return true;
}

void OrrinWndMsgProcessor::DetachFromWindow() {
  // Both stores are cleared because WndProc reads either one.
  platform::SetWindowProperty(m_wnd, kObjectProperty, 0);
  platform::SetWindowUserData(m_wnd, 0);
}

platform::LResult OrrinWndMsgProcessor::WndProc(platform::WindowHandle window, platform::MessageId message,
                                                platform::WParam wparam, platform::LParam lparam) {
  platform::LParam value = platform::GetWindowUserData(window);
  if (value == 0) value = platform::GetWindowProperty(window, kObjectProperty);
  // Messages that arrive before the pointer is stored (during creation) or after detaching get
  // only the default handling.
  if (value == 0) return platform::DefaultWindowProcedure(window, message, wparam, lparam);
  reinterpret_cast<OrrinWndMsgProcessor*>(value)->OnRecvWndMsg(window, message, wparam, lparam);
  // OnRecvWndMsg's result is discarded; the default procedure always produces the returned value.
  return platform::DefaultWindowProcedure(window, message, wparam, lparam);
}

}  // namespace framework
