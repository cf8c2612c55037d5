#include "runtime/interrupts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

namespace zt {

namespace {

// The signals whose default ends the process and that a handler can catch. The real-time
// signals are numbered at run time.
constexpr std::array<int, 22> namedendingsignals{
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
constexpr int maxsignal = 65;

// A fault of the program's own (a bad address, an illegal instruction) cannot wait: the
// system ends a program that holds it back, without its handler. Their handler defers
// those that another program sends instead.
constexpr std::array<int, 7> faultsignals{SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

struct endingsignals {
    int count = 0;
    std::array<int, maxsignal> numbers{};
    sigset_t set{};
    sigset_t held{};  // those that can wait
};

const endingsignals& ending()
{
    static const endingsignals signals = [] {
        endingsignals s;
        sigemptyset(&s.set);
        const auto add = [&s](int signal) {
            if (s.count >= maxsignal) return;
            s.numbers[static_cast<size_t>(s.count++)] = signal;
            sigaddset(&s.set, signal);
        };
        for (int signal : namedendingsignals) add(signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) add(signal);
        s.held = s.set;
        for (int signal : faultsignals) sigdelset(&s.held, signal);
        return s;
    }();
    return signals;
}

enum : int { dead = 0, removename = 1, removeifempty = 2 };

// The handler may touch nothing that the run changes as it goes: each name is copied into
// fixed storage before its slot is marked live, and a slot is dead before it is reused.
// Room for the log, every side output, held or created, and a file written under a fresh
// name.
constexpr int maxguarded = 16;
constexpr size_t maxguardedname = 256;
char guardednames[maxguarded][maxguardedname];
volatile std::sig_atomic_t slotkind[maxguarded] = {};

std::array<bool, maxsignal> installed{};

bool holding = false;
sigset_t beforehold{};
// While the ending signals wait, a fault signal that another program sends waits here,
// until the hold is released.
volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t deferred = 0;

// A fault signal that is none of the program's own: sent by another program, not by the
// system for a bad instruction or address, nor by the program itself (abort).
bool sentbyanother(const siginfo_t* info)
{
    return info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
}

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
    // the handler replaced the default only: delivered with it once the handler returns
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void onanyendingsignal(int signal, siginfo_t* info, void* /*context*/)
{
    if (deferring != 0 && sentbyanother(info)) {
        deferred = signal;
        return;
    }
    onendingsignal(signal);
}

// The system sends SIGXFSZ to the process whose write passes its file-size limit, as from
// the process itself; that write then fails, and the file layer reports it. Sent by
// another program, it is a signal that ends the run.
void onfilesizesignal(int signal, siginfo_t* info, void* /*context*/)
{
    const bool pastlimit = info->si_code == SI_KERNEL || (info->si_code == SI_USER && info->si_pid == getpid());
    if (!pastlimit) onendingsignal(signal);
}

void installguard()
{
    const endingsignals& s = ending();
    for (int k = 0; k < s.count; ++k) {
        const size_t slot = static_cast<size_t>(k);
        if (installed[slot]) continue;
        struct sigaction previous {};
        if (sigaction(s.numbers[slot], nullptr, &previous) != 0) continue;
        // ignored since the run started, or handled by something else (a sanitizer)
        if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_sigaction = onanyendingsignal;
        // a deferred signal returns: the call it came in (a report's write) goes on
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        // a second ending signal waits until the first has done its removals
        action.sa_mask = s.set;
        installed[slot] = sigaction(s.numbers[slot], &action, nullptr) == 0;
    }
}

void uninstallguard()
{
    // a hold keeps the handler, for the fault signals it defers
    if (holding) return;
    const endingsignals& s = ending();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int k = 0; k < s.count; ++k) {
        const size_t slot = static_cast<size_t>(k);
        if (installed[slot]) sigaction(s.numbers[slot], &fallback, nullptr);
        installed[slot] = false;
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
    releaseendingsignals();
}

namespace {

// From here the fault signals come at once again, and one deferred meanwhile comes now,
// after the held ones that the caller lets come.
void stopdeferring()
{
    deferring = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void deliverdeferred()
{
    const int signal = deferred;
    deferred = 0;
    if (signal != 0) raise(signal);
}

}  // namespace

void holdendingsignals()
{
    if (holding) return;
    installguard();
    deferring = 1;
    holding = sigprocmask(SIG_BLOCK, &ending().held, &beforehold) == 0;
    if (!holding) stopdeferring();
}

void releaseendingsignals()
{
    if (!holding) return;
    holding = false;
    stopdeferring();
    sigprocmask(SIG_SETMASK, &beforehold, nullptr);
    if (!anylive()) uninstallguard();
    deliverdeferred();
}

endingsignalshold::endingsignalshold() : mine_(!holding)
{
    holdendingsignals();
}

endingsignalshold::~endingsignalshold()
{
    if (mine_) releaseendingsignals();
}

endablewait::endablewait() : lifted_(holding)
{
    if (!lifted_) return;
    stopdeferring();
    sigprocmask(SIG_SETMASK, &beforehold, nullptr);
    deliverdeferred();
}

endablewait::~endablewait()
{
    if (!lifted_ || !holding) return;
    deferring = 1;
    sigprocmask(SIG_BLOCK, &ending().held, nullptr);
}

writespastlimitfail::writespastlimitfail()
{
    if (sigaction(SIGXFSZ, nullptr, &previous_) != 0) return;
    if ((previous_.sa_flags & SA_SIGINFO) == 0 && previous_.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_sigaction = onfilesizesignal;
    action.sa_flags = SA_SIGINFO;
    // as the guard's handler: a second ending signal waits until the first has done its removals
    action.sa_mask = ending().set;
    installed_ = sigaction(SIGXFSZ, &action, nullptr) == 0;
}

writespastlimitfail::~writespastlimitfail()
{
    if (installed_) sigaction(SIGXFSZ, &previous_, nullptr);
}

}  // namespace zt
