#pragma once

// Windows, messages, timers and per-thread message queues.
//
// Every thread gets its own message queue the first time it posts, sends,
// retrieves, creates or destroys a window, sets a timer or installs a hook or
// wait descriptor (a peek that removes nothing is enough). It ends with the
// thread, together with the windows the thread still owns. Windows
// belong to the thread that created them; their procedures run only on that
// thread. Other threads reach a thread only by posting.
//
// Retrieval order (GetMessage / PeekMessage):
//   1. posted messages, first in first out (a quit message posted to the
//      thread like any other message is one of them);
//   2. the quit request of PostQuitMessage, only once no posted message is
//      left, so that messages posted before the request are still handled;
//   3. a timer message, made at this moment and only for a timer that is due.
// A thread waiting in GetMessage sleeps until something is posted, the nearest
// timer falls due, or one of its wait descriptors becomes readable.
//
// Window handles are never reused: a handle of a destroyed window stays
// invalid for the rest of the process and never reaches a newer window.
//
// The window kit joins this loop through wait descriptors (see
// AddWaitDescriptor): its X connection is watched by the same wait, so its
// events are handled in every message loop of the thread, also in nested
// (modal) ones.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

struct WindowHandleTag;
// Opaque; compare with nullptr. Never dereferenced.
using WindowHandle = WindowHandleTag*;

using MessageId = uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Message numbers the program relies on.
constexpr MessageId kNullMessage = 0x0000;
constexpr MessageId kCreateMessage = 0x0001;    // sent by CreateWindow; lparam = creation parameter
constexpr MessageId kDestroyMessage = 0x0002;   // sent by DestroyWindow, window still valid
constexpr MessageId kCloseMessage = 0x0010;     // the default procedure destroys the window
constexpr MessageId kQuitMessage = 0x0012;      // wparam = exit code; GetMessage returns 0
constexpr MessageId kNcDestroyMessage = 0x0082; // last message a window receives
constexpr MessageId kTimerMessage = 0x0113;     // wparam = timer id
constexpr MessageId kUserMessage = 0x0400;      // first private message number
constexpr MessageId kFirstRegisteredMessage = 0xC000;
constexpr MessageId kLastRegisteredMessage = 0xFFFF;

struct Message {
  WindowHandle window = nullptr;  // null for thread messages and quit
  MessageId message = kNullMessage;
  WParam wparam = 0;
  LParam lparam = 0;
  uint32_t time = 0;  // TickCount() when the message was posted or made
};

using WindowProcedure = LResult (*)(WindowHandle window, MessageId message, WParam wparam, LParam lparam);

// Error codes left by a failing call (LastMessageError).
constexpr int kErrorNone = 0;
constexpr int kErrorAccessDenied = 5;             // the window belongs to another thread
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorInvalidWindowHandle = 1400;
constexpr int kErrorClassAlreadyExists = 1410;
constexpr int kErrorClassDoesNotExist = 1411;
constexpr int kErrorClassHasWindows = 1412;
constexpr int kErrorInvalidThreadId = 1444;       // no queue, or the thread has ended
constexpr int kErrorOutOfIds = 8;

// The error of the last failing call on this thread. Successful calls leave it
// unchanged; ClearMessageError resets it.
int LastMessageError();
void ClearMessageError();

// ---- Registered messages ----------------------------------------------------

// An id in [0xC000, 0xFFFF] for a name; the same name (ASCII case ignored)
// always gives the same id in this process. 0 for an empty name or when the
// range is used up.
MessageId RegisterMessageName(std::string_view name);

// ---- Window classes and windows --------------------------------------------

// The system class whose windows run DefaultWindowProcedure; callers replace
// the procedure with SetWindowProcedure.
constexpr std::string_view kStaticClassName = "static";

// Class names compare ASCII case-insensitively. Fails for an empty name, a
// null procedure, a name in use, or "static".
bool RegisterWindowClass(std::string_view class_name, WindowProcedure procedure);
// Fails when the class does not exist or still has windows.
bool UnregisterWindowClass(std::string_view class_name);

// A window of the class owned by the calling thread. Its procedure receives
// kCreateMessage synchronously before the call returns; answering -1 destroys
// the window again and the call returns null.
WindowHandle CreateWindow(std::string_view class_name, std::string_view title, LParam create_param = 0);

// On the owning thread only. Sends kDestroyMessage and then kNcDestroyMessage
// to the procedure (the window is still valid while they run), then
// invalidates the handle, drops the window's posted messages and kills its
// timers. A destroy requested while the window is already being destroyed
// returns false and does nothing.
bool DestroyWindow(WindowHandle window);

bool IsWindow(WindowHandle window);
// The owning thread's id (CurrentThreadId), or 0 for an invalid handle.
int WindowThreadId(WindowHandle window);
std::string WindowTitle(WindowHandle window);

// Replaces the window's procedure; returns the previous one, or null on
// failure (invalid handle, null procedure, another thread's window).
WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure);

// Pointer-wide value stored with the window; 0 until set. Readable from any
// thread; Get returns 0 for an invalid handle (and leaves an error).
bool SetWindowUserData(WindowHandle window, LParam value);
LParam GetWindowUserData(WindowHandle window);

// Named values (names compare exactly). Setting 0 keeps the name with 0.
bool SetWindowProperty(WindowHandle window, std::string_view name, LParam value);
LParam GetWindowProperty(WindowHandle window, std::string_view name);  // 0 when missing
bool RemoveWindowProperty(WindowHandle window, std::string_view name);

// Close destroys the window (result 0); every other message gives 0.
LResult DefaultWindowProcedure(WindowHandle window, MessageId message, WParam wparam, LParam lparam);

// ---- Posting and sending -----------------------------------------------------

// From any thread. Fails for an invalid handle.
bool PostMessage(WindowHandle window, MessageId message, WParam wparam, LParam lparam);
// From any thread, to a thread message (window null). Fails when the thread has
// no queue yet or has ended.
bool PostThreadMessage(int thread_id, MessageId message, WParam wparam, LParam lparam);
// Asks the calling thread's loop to end once its posted messages are handled.
// Seen by the next retrieval that finds no posted message, also when the loop
// has not started yet.
void PostQuitMessage(int exit_code);

// Calls the window's procedure at once. Only on the owning thread; from
// another thread, or for an invalid handle, it fails and returns 0.
LResult SendMessage(WindowHandle window, MessageId message, WParam wparam, LParam lparam);

// ---- Retrieving and dispatching -----------------------------------------------

// Waits for the next message (see the order above). Returns 0 when it is a
// quit message, otherwise 1. Runs the thread's get-message hooks first.
int GetMessage(Message& message);

enum class PeekMode { kKeep, kRemove };
// Like GetMessage without waiting; false when nothing is there. The wait
// descriptors are serviced once without blocking. Hooks see the message with
// removed == (mode == kRemove). kKeep leaves the quit request and timers as they are.
bool PeekMessage(Message& message, PeekMode mode);

// Calls the procedure of message.window on its owning thread; 0 when the
// window is gone, belongs to another thread, or the message has no window.
LResult DispatchMessage(const Message& message);

// ---- Get-message hooks --------------------------------------------------------

// Sees every message retrieved on the thread that installed it, in every loop
// of that thread (nested ones too), before the caller does. It may rewrite the
// message, for example to kNullMessage so that the loop ignores it. removed
// is false for a peek that keeps the message. Hooks run newest first and may
// run message loops themselves (they are then called again, re-entered); a
// hook may remove itself or others while running.
using GetMessageHook = std::function<void(Message& message, bool removed)>;
// Returns a hook id (> 0).
int AddGetMessageHook(GetMessageHook hook);
// On the installing thread; false for an unknown id.
bool RemoveGetMessageHook(int hook_id);

// ---- Timers -------------------------------------------------------------------

// On the window's owning thread. Setting an existing id again replaces its
// interval and restarts it. An interval below 10 ms counts as 10 ms. A timer
// message is made only when the thread retrieves messages, no posted message
// waits and the interval has passed since the timer was set or last fired; so
// at most one is ever pending per timer and none comes after KillTimer.
bool SetTimer(WindowHandle window, WParam timer_id, uint32_t interval_ms);
bool KillTimer(WindowHandle window, WParam timer_id);

// ---- Integration of other event sources (the window kit) ----------------------

// Watches fd in the calling thread's waits. on_readable runs on this thread,
// inside GetMessage/PeekMessage, whenever fd is readable. before_wait, when
// given, runs each time before the thread would block in the wait and at each
// peek that finds nothing: an X client flushes its output there and handles
// events already read into its buffer (the descriptor then is not readable).
// Both run in nested loops too and must tolerate re-entry (a callback that
// runs a modal loop is called again inside it). Messages they post are
// retrieved right after. Returns an id (> 0), or 0 for a negative fd.
// Remove a descriptor before closing it.
int AddWaitDescriptor(int fd, std::function<void()> on_readable, std::function<void()> before_wait = {});
// On the registering thread; false for an unknown id. Safe inside a callback.
bool RemoveWaitDescriptor(int descriptor_id);

// ---- Events and threads ----------------------------------------------------------

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Set wakes one waiter (or the next one to wait) and resets itself.
class AutoResetEvent {
 public:
  void Set();
  // True when the event was set within timeout_ms (kWaitForever: no limit).
  bool Wait(uint32_t timeout_ms);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

// A started thread, prepared for the crash handlers (PrepareThreadCrashStack)
// before its body runs. Dropping the object leaves the thread running on its own.
class Thread {
 public:
  // Starts body on a new thread; the returned object is null when no thread
  // could be made. The thread's id is known when Start returns.
  static std::unique_ptr<Thread> Start(std::function<void()> body);
  ~Thread();

  int Id() const { return id_; }
  // True once the thread has ended (it is then joined); false after timeout_ms.
  bool WaitForExit(uint32_t timeout_ms);

  struct State;

 private:
  Thread(std::shared_ptr<State> state, int id);
  std::shared_ptr<State> state_;
  int id_;
};

}  // namespace platform
