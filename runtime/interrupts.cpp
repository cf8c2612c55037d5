#include "runtime/interrupts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

namespace zt {

namespace {

constexpr std::array<int, 4> endingsignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

enum : int { dead = 0, removename = 1, removeifempty = 2 };

// The handler may touch nothing that the run changes as it goes: each name is copied into
// fixed storage before its slot is marked live, and a slot is dead before it is reused.
// Room for the log and every side output, held or created.
constexpr int maxguarded = 16;
constexpr size_t maxguardedname = 256;
char guardednames[maxguarded][maxguardedname];
volatile std::sig_atomic_t slotkind[maxguarded] = {};

std::array<struct sigaction, endingsignals.size()> previous{};
std::array<bool, endingsignals.size()> installed{};

// Only calls that are safe in a signal handler.
void onendingsignal(int signal)
{
    for (int i = 0; i < maxguarded; ++i) {
        if (slotkind[i] == removename) {
            unlink(guardednames[i]);
        } else if (slotkind[i] == removeifempty) {
            struct stat st {};
            if (lstat(guardednames[i], &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1)
                unlink(guardednames[i]);
        }
    }
    std::signal(signal, SIG_DFL);
    // delivered once the handler returns, with the default action
    std::raise(signal);
}

void installguard()
{
    for (size_t k = 0; k < endingsignals.size(); ++k) {
        if (installed[k]) continue;
        struct sigaction action {};
        action.sa_handler = onendingsignal;
        sigemptyset(&action.sa_mask);
        // a second ending signal waits until the first has done its removals
        for (int other : endingsignals) sigaddset(&action.sa_mask, other);
        if (sigaction(endingsignals[k], nullptr, &previous[k]) != 0 || previous[k].sa_handler == SIG_IGN) continue;
        installed[k] = sigaction(endingsignals[k], &action, nullptr) == 0;
    }
}

void uninstallguard()
{
    for (size_t k = 0; k < endingsignals.size(); ++k) {
        if (installed[k]) sigaction(endingsignals[k], &previous[k], nullptr);
        installed[k] = false;
    }
}

bool anylive()
{
    for (int i = 0; i < maxguarded; ++i)
        if (slotkind[i] != dead) return true;
    return false;
}

void guard(const std::string& name, int kind)
{
    if (name.empty() || name.size() >= maxguardedname) return;
    int free = -1;
    for (int i = 0; i < maxguarded; ++i) {
        if (slotkind[i] != dead && name == guardednames[i]) {
            slotkind[i] = kind;
            return;
        }
        if (slotkind[i] == dead && free < 0) free = i;
    }
    if (free < 0) return;
    std::memcpy(guardednames[free], name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slotkind[free] = kind;
    installguard();
}

}  // namespace

void guardname(const std::string& name) { guard(name, removename); }

void guardemptyoutput(const std::string& name) { guard(name, removeifempty); }

void unguardname(const std::string& name)
{
    for (int i = 0; i < maxguarded; ++i)
        if (slotkind[i] != dead && name == guardednames[i]) slotkind[i] = dead;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!anylive()) uninstallguard();
}

void unguardall()
{
    for (int i = 0; i < maxguarded; ++i) slotkind[i] = dead;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    uninstallguard();
}

}  // namespace zt
