// What a signal that ends the run (interrupt, quit, hang-up, termination) leaves behind.
#pragma once

#include <string>

namespace zt {

// While the run guards names, such a signal first removes them and then ends the run by
// the signal as it would have; signals the run was started to ignore stay ignored. Each
// name is copied in advance, so that the handler does nothing but look and unlink.
// Removing a name writes through no link.
//
// Removed at a signal: an earlier run's file at the name of an output still held back,
// or an earlier run's log, so that it cannot pass for this run's.
void guardname(const std::string& name);
// Removed at a signal while it is still an empty file of its own (not a link, one name):
// a side output that received nothing.
void guardemptyoutput(const std::string& name);
// The name is no longer the run's to remove: created, written, dropped, erased, or found
// to be an input.
void unguardname(const std::string& name);
void unguardall();

}  // namespace zt
