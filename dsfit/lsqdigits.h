// Whether the numbers a fit writes keep their digits, judged by their bounds; and the
// refusal, naming the cause that the rows have, where a number that must keep its
// decimals cannot.
#pragma once

#include <string>

namespace zt {

struct shortfall {
    bool any = false;       // some number falls short
    bool bysolver = false;  // a better solve would keep what falls short
};

// Every number the run writes from the solve against its bound: sigfit (three decimals),
// the leverages (two), H (two in the report, three or the digits it holds in the
// dataset), sd(H) in the report and each covariance (four or the digits they hold).
// Before the last solve (final false) a number also falls short, by the solver, where a
// better solve would write it with more digits or could write another last digit; at
// the last only a number that must keep its decimals (sigfit, the leverages, H in the
// report) can.
shortfall digittest(bool final);
[[noreturn]] void refusedigits(bool bycholeski, const shortfall& s);
// The cause named where the solve's precision falls short on rows whose sds spread
// beyond a factor of 100; empty where they do not.
std::string unevenweightscause();

}  // namespace zt
