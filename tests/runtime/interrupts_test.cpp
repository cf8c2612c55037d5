#include "runtime/interrupts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace zt {
namespace {

// The signal as another program sends it: pending on this one once the call returns.
void sendfromanother(int signal)
{
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        kill(self, signal);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
}

// While a hold lasts, any ending signal that another program sends waits for its release,
// the fault signals among them; the run's own abort cannot wait. (The fault signals are
// those that a sanitizer leaves to the program.)
TEST(Interrupts, AHoldKeepsASignalFromAnotherProgramUntilItsRelease)
{
    const struct {
        int signal;
        bool fromanother;
        bool waits;
    } cases[] = {
        {SIGTERM, true, true}, {SIGINT, true, true},  {SIGHUP, true, true},   {SIGRTMIN + 3, true, true},
        {SIGTRAP, true, true}, {SIGABRT, true, true}, {SIGABRT, false, false},
    };
    for (const auto& c : cases) {
        const std::string said = c.waits ? "^before the release\n$" : "^$";
        EXPECT_EXIT(
            {
                // no name guarded: the hold alone defers them
                holdendingsignals();
                if (c.fromanother) sendfromanother(c.signal);
                else std::raise(c.signal);
                std::cerr << "before the release" << std::endl;
                releaseendingsignals();
                std::cerr << "after the release" << std::endl;
                std::exit(0);
            },
            ::testing::KilledBySignal(c.signal), said)
            << c.signal << (c.fromanother ? " from another" : " its own");
    }
}

// A call that waits when a deferred signal comes goes on: a report written to a slow
// reader is not cut short.
TEST(Interrupts, ACallWaitingWhenADeferredSignalComesGoesOn)
{
    EXPECT_EXIT(
        {
            int ends[2];
            if (pipe(ends) != 0) std::exit(3);
            holdendingsignals();
            const pid_t self = getpid();
            if (fork() == 0) {
                usleep(100000);  // the read below waits by now
                kill(self, SIGTRAP);
                usleep(100000);
                const ssize_t put = write(ends[1], "x", 1);
                _exit(put == 1 ? 0 : 1);
            }
            char c = 0;
            const ssize_t got = read(ends[0], &c, 1);
            std::cerr << (got == 1 ? "read" : "cut short") << std::endl;
            releaseendingsignals();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTRAP), "^read\n$");
}

// Without a hold such a signal ends the run at once, with a name guarded too.
TEST(Interrupts, WithoutAHoldASignalFromAnotherProgramEndsTheRunAtOnce)
{
    for (int signal : {SIGTERM, SIGTRAP}) {
        EXPECT_EXIT(
            {
                guardname("nothing-here");
                sendfromanother(signal);
                std::cerr << "still running" << std::endl;
                std::exit(0);
            },
            ::testing::KilledBySignal(signal), "^$")
            << signal;
    }
}

}  // namespace
}  // namespace zt
