/*
 * Checks that every copy of a watch reports Alive until its token is destroyed or revoked, and
 * that watches follow only their own token.
 */
#include "framework/threading/lifetime_token.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using framework::LifetimeToken;
using framework::LifetimeWatch;

TEST(LifetimeTokenTest, WatchesSeeTheTokenGoOrBeRevoked) {
  auto token = std::make_unique<LifetimeToken>();
  LifetimeWatch watch = token->Watch();
  LifetimeWatch copy = watch;
  EXPECT_TRUE(watch.Alive());
  // Destroying the token ends both the watch and its copy.
  token.reset();
  EXPECT_FALSE(watch.Alive());
  EXPECT_FALSE(copy.Alive());

  LifetimeToken revoked;
  LifetimeWatch before = revoked.Watch();
  revoked.Revoke();
  EXPECT_FALSE(before.Alive());
  EXPECT_FALSE(revoked.Watch().Alive());  // a watch taken after the revocation too
}

TEST(LifetimeTokenTest, EachTokenHasItsOwnWatches) {
  LifetimeToken kept;
  // An optional lets one token die mid-test while the other lives on.
  std::optional<LifetimeToken> gone;
  gone.emplace();
  LifetimeWatch kept_watch = kept.Watch();
  LifetimeWatch gone_watch = gone->Watch();
  gone.reset();
  EXPECT_TRUE(kept_watch.Alive());
  EXPECT_FALSE(gone_watch.Alive());
}

}  // namespace
