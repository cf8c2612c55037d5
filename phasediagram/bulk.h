// The bulk composition of a pseudosection: which components belong to it, and the one
// bulk or the range of bulks to calculate.
#pragma once

namespace zt {

// Sets inbulk and nbulkcomps: components whose activity or potential is fixed leave it.
void setter();

// Checks the reference component of an rbi bulk.
void findkbpden();

// Turns the script's bulk or rbi block into bulk1, bulk2 and nbulks, and prints them.
void readcomps();

// Without two bulk compositions there is no range to take one bulk or a subrange from:
// onebulk and splitbulk have nothing to act on, and a bulk (the script's one, or a batch's
// own) lies at no place on a range.
void norangetochoosewithin();

}  // namespace zt
