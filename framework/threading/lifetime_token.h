#pragma once

#include <memory>
#include <utility>

namespace framework {

class LifetimeWatch;

// Lets work that finishes later (an HTTP completion, an answer posted back to
// the UI thread) find out whether the object that asked for it still exists,
// before it calls into that object.
//
// The object holds a LifetimeToken as a member; every piece of work it hands
// out carries a LifetimeWatch taken from that token. When the token goes (the
// object is destroyed) or is revoked, every watch taken from it reports the
// object gone, and the work drops its answer instead of calling a callable
// that captured a dangling `this`.
//
//   class HeadImagePanel {
//     ...
//     void Load(const std::string& url) {
//       korlan_vexa::http_util::download(url, path_, kMaxImageBytes, [this](const auto& res) { OnImage(res); },
//                                        lifetime_);
//     }
//     framework::LifetimeToken lifetime_;  // last member: it goes first
//   };
//
// Rules:
// - Create, revoke and destroy the token, and ask its watches, on the thread
//   the object lives on (the UI thread). A watch asked on another thread can
//   only say that the object was there a moment ago.
// - Declare the token as the object's last member. Completions run only from
//   the UI thread's message loop, so the token's place matters only when the
//   destructor itself runs a message loop (a modal dialog, a nested wait):
//   then call Revoke() first thing in the destructor, before any member is
//   torn down.
// - The token is neither copied nor moved: a copy of the object would be a
//   different `this` that the callables never captured.
class LifetimeToken {
 public:
  LifetimeToken();
  ~LifetimeToken() = default;
  LifetimeToken(const LifetimeToken&) = delete;
  LifetimeToken& operator=(const LifetimeToken&) = delete;

  // A watch on this token, for one piece of work.
  LifetimeWatch Watch() const;

  // Reports the object gone from now on, to the watches already taken and to
  // those taken later; for an object that is being shut down but still
  // exists. Cannot be undone.
  void Revoke();

 private:
  std::shared_ptr<const char> alive_;
};

// The work's side of a LifetimeToken. Cheap to copy; it keeps nothing of the
// object alive.
class LifetimeWatch {
 public:
  // True while the token exists and has not been revoked.
  bool Alive() const { return !alive_.expired(); }

 private:
  friend class LifetimeToken;
  explicit LifetimeWatch(std::weak_ptr<const char> alive) : alive_(std::move(alive)) {}

  std::weak_ptr<const char> alive_;
};

}  // namespace framework
