// Interrupts held back while an output file is created and not yet named for removal.
#include <gtest/gtest.h>
#include <signal.h>

#include "common/interrupt_cleanup.h"

namespace velk::program {
namespace {

volatile sig_atomic_t g_hangups = 0;

extern "C" void count_hangup(int) { g_hangups = g_hangups + 1; }

TEST(InterruptsHeld, AnInterruptWaitsUntilTheHoldEnds) {
  struct sigaction action {};
  action.sa_handler = count_hangup;
  ::sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGHUP, &action, &previous), 0);
  g_hangups = 0;
  {
    const InterruptsHeld held;
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(g_hangups, 0);
    {
      const InterruptsHeld inner;  // a hold within a hold leaves it held
    }
    EXPECT_EQ(g_hangups, 0);
  }
  EXPECT_EQ(g_hangups, 1);
  ASSERT_EQ(::raise(SIGHUP), 0);  // and afterwards nothing is held
  EXPECT_EQ(g_hangups, 2);
  ASSERT_EQ(::sigaction(SIGHUP, &previous, nullptr), 0);
}

}  // namespace
}  // namespace velk::program
