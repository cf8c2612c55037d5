// What a signal that ends the run leaves behind: every signal that can be caught and whose
// default ends the process (an interrupt, a hang-up, a termination, a console whose reader
// has gone, ...).
#pragma once

#include <signal.h>

#include <string>

namespace zt {

// While the run guards names, such a signal first removes them and then ends the run by
// the signal as it would have; signals the run was started to ignore, or that something
// else handles, are left so. Each name is copied in advance, so that the handler does
// nothing but look and unlink. Removing a name writes through no link.
//
// Removed at a signal: an earlier run's file at the name of an output still held back, an
// earlier run's log, so that it cannot pass for this run's, or a file that the run is
// still writing under a fresh name of its own.
void guardname(const std::string& name);
// Removed at a signal while it is still an empty file of its own (not a link, one name):
// a side output that received nothing.
void guardemptyoutput(const std::string& name);
// The name is no longer the run's to remove: created, written, dropped, erased, or found
// to be an input. Unguarding everything also ends a hold of the signals.
void unguardname(const std::string& name);
void unguardall();

// Between a hold and its release an ending signal waits, and comes with the release: for
// steps that must not be cut between two states, such as making a file and guarding its
// name, or judging a name once the inputs are known. A fault signal (a bad address, an
// abort, ...) that another program sends waits too; the program's own faults cannot. A
// hold while one lasts changes nothing.
void holdendingsignals();
void releaseendingsignals();
// A hold for as long as it lives, unless one lasted already.
class endingsignalshold {
public:
    endingsignalshold();
    ~endingsignalshold();
    endingsignalshold(const endingsignalshold&) = delete;
    endingsignalshold& operator=(const endingsignalshold&) = delete;

private:
    bool mine_;
};

// While it lives, a hold that lasts is lifted: for a wait that may never end (the opening
// of a pipe whose writer has not come), which an ending signal must end. The hold comes
// back with its end, unless it was released meanwhile.
class endablewait {
public:
    endablewait();
    ~endablewait();
    endablewait(const endablewait&) = delete;
    endablewait& operator=(const endablewait&) = delete;

private:
    bool lifted_;
};

// While it lives, a write past a file-size limit fails as on a full disk (the file layer
// names the file) instead of ending the process; a SIGXFSZ that another program sends ends
// the run as any other ending signal. A run started with the signal ignored ignores both.
class writespastlimitfail {
public:
    writespastlimitfail();
    ~writespastlimitfail();
    writespastlimitfail(const writespastlimitfail&) = delete;
    writespastlimitfail& operator=(const writespastlimitfail&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

}  // namespace zt
