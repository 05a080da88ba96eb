#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace app {

// Records copied on one thread and handed to a window on another through a
// posted message that carries only their address. The copies stay owned here
// until the receiver takes them, so that copies whose messages were dropped
// with their window are freed by Clear instead of leaking, and an address
// that is not (or no longer) a live copy is never read. Any thread.
template <class T>
class PostedCopies {
 public:
  // Keeps `copy` and returns the address to post.
  T* Add(std::unique_ptr<T> copy) {
    T* address = copy.get();
    std::lock_guard<std::mutex> lock(mutex_);
    copies_.emplace(address, std::move(copy));
    return address;
  }

  // The copy posted as `address`, now owned by the caller; null when there
  // is none.
  std::unique_ptr<T> Take(const void* address) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = copies_.find(static_cast<const T*>(address));
    if (found == copies_.end()) return nullptr;
    std::unique_ptr<T> copy = std::move(found->second);
    copies_.erase(found);
    return copy;
  }

  // Frees every copy not taken yet.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    copies_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const T*, std::unique_ptr<T>> copies_;
};

}  // namespace app
