/*
 * Watches hold weak references to the token's sole shared byte, so resetting it expires them all.
 */
#include "framework/threading/lifetime_token.h"

#include <utility>

namespace framework {

LifetimeToken::LifetimeToken() : alive_(std::make_shared<const char>('\0')) {}

LifetimeWatch LifetimeToken::Watch() const { return LifetimeWatch(alive_); }

void LifetimeToken::Revoke() { alive_.reset(); }

}  // namespace framework
