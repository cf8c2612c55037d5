#include "dsfit/lsqdigits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsfit/fitformat.h"
#include "dsfit/lsq.h"
#include "dsfit/lsqarith.h"
#include "dsfit/lsqbounds.h"
#include "dsfit/lsqfactor.h"
#include "dsfit/lsqrank.h"
#include "dsfit/lsqsolvers.h"
#include "runtime/numberformat.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/fitsetstate.h"
#include "runtime/reporter.h"

namespace zt {

namespace {

// Rows whose sds lie within this factor of each other are not called unevenly weighted.
constexpr real evenspread = 100;

// Whether the exact number, within solver of x, could be written with another last digit
// (at the power of ten p): a rounding midpoint lies within reach. A solve that decides
// every last digit writes the text any better solve would.
bool undecidedat(real x, real solver, real unit)
{
    const real t = std::fabs(x) / unit;
    if (!(t < 1e18L)) return false;
    const real miss = std::fabs(t - std::floor(t) - 0.5L) * unit;
    return !(miss > solver + 4 * unitroundoff * std::fabs(x));
}

bool undecided(real x, real solver, int p) { return undecidedat(x, solver, tenpower(static_cast<int16_t>(p))); }

void judge(shortfall& s, real x, const numberbound& b, int16_t d, bool mustkeep, bool final)
{
    const real total = b.total();
    const real rest = b.rows + b.size;
    if (mustkeep && !holdsdecimals(total, d)) {
        s.any = true;
        s.bysolver = s.bysolver || holdsdecimals(rest, d);
        return;
    }
    if (final) return;
    const int last = lastdigitheld(total, d);
    if (last > lastdigitheld(rest, d) || undecided(x, b.solver, last)) {
        s.any = true;
        s.bysolver = true;
    }
}

// sd(H) of the report, the root of a variance held within its bound.
numberbound rootbound(real sd, const numberbound& variance)
{
    auto fromvariance = [&](real e) { return sd > 0 ? std::min(std::sqrt(e), e / sd) : std::sqrt(e); };
    const real size = 4 * std::numeric_limits<real>::epsilon() * sd;
    const real total = fromvariance(variance.total()) + size;
    const real rest = fromvariance(variance.rows + variance.size) + size;
    return {total - rest, rest - size, size};
}

// The columns that the rows, with equal sds, barely determine: those whose unweighted
// amplification is beyond what the 113-bit solve holds.
std::vector<int> barelydetermined()
{
    const int n = ds.ntp;
    unweightedqr113();
    bool independent = true;
    for (int k = 1; k <= n; ++k) independent = independent && lsqf.rq[factorat(k, k)] != 0;
    if (independent) invertfactor(true);
    std::vector<int> barely;
    for (int j = 1; j <= n; ++j) {
        const auto k = static_cast<size_t>(lsqf.posof[static_cast<size_t>(j)]);
        const real a = std::sqrt(lsqf.length[static_cast<size_t>(j)]) * lsqf.rownorm[k];
        if (!independent || !(a <= quadamplificationcap)) barely.push_back(j);
    }
    return barely;
}

// A size for a message: whole between 1 and a million, else two digits and the power of ten.
std::string sizetext(real x) { return x >= 1 && x < 1e6L ? fixedtostr(0, x) : exponenttostr(1, x); }

// The experiment record that made row i, nullptr for calorimetry.
const fitexprec* recordofrow(int i)
{
    for (int e = 1; e <= fit.nexp; ++e) {
        const fitexprec& r = fit.xp[static_cast<size_t>(e)];
        if (r.expno > 0 && fit.ncal + r.expno == i) return &r;
    }
    return nullptr;
}

// The rows' own rounding as the message names it: for the row whose rounding is the
// largest part of its sd, an experiment's (noted by its assembly: of the Gibbs energies
// of its reaction, which hold no enthalpy, and of the compositions its group calculated,
// which are solved with the enthalpies as they stand) or the last bits of a value as read.
std::string rowscause(int at)
{
    const real y = fit.y[static_cast<size_t>(at)];
    if (fit.rowround[static_cast<size_t>(at)] > unitroundoff * std::fabs(y) || fit.sdround[static_cast<size_t>(at)] > unitroundoff) {
        std::string cause = "on experiment rows whose rounding is this large beside their sds (row " + wholetostr(at);
        const fitexprec* r = recordofrow(at);
        if (r != nullptr && r->xyzround > 0 && 2 * r->xyzround >= fit.rowround[static_cast<size_t>(at)]) {
            real largest = 0;
            for (int k = 1; k <= r->nlist; ++k) {
                const int16_t em = r->listem[static_cast<size_t>(k)];
                if (em > 0 && static_cast<size_t>(em) < fit.tda.size()) largest = std::max(largest, std::fabs(fit.tda[static_cast<size_t>(em)].H));
            }
            cause += ", whose compositions were calculated with enthalpies up to " + sizetext(largest) + " kJ";
        }
        return cause + ")";
    }
    return "on rows with sds this small beside the rounding of their values (down to " +
           sizetext(fit.rowsd[static_cast<size_t>(at)]) + " kJ)";
}

}  // namespace

shortfall digittest(bool final)
{
    shortfall s;
    const int n = ds.ntp;
    judge(s, std::sqrt(fit.sigfitsq), sigfitbound(), 3, true, final);
    for (int i = 1; i <= fit.nrows; ++i) judge(s, fit.hat[static_cast<size_t>(i)], leveragebound(i), 2, true, final);
    const real factor = fitvariancefactor();
    const real fourthdecimal = tenpower(-4);
    for (int j = 1; j <= n; ++j) {
        const real H = fit.theta[static_cast<size_t>(j)];
        const numberbound h = enthalpybound(j);
        judge(s, H, h, 2, true, final);
        judge(s, H, h, 3, false, final);
        const real variance = factor * fit.xx[fitat(j, j)];
        const real sd = variance > 0 ? std::sqrt(variance) : 0;
        judge(s, sd, rootbound(sd, covariancebound(j, j)), 2, false, final);
        // a covariance is judged only before the last solve, and most by the cover alone
        for (int k = j; k <= n && !final; ++k) {
            const real raw = fit.xx[fitat(j, k)];
            const real c = factor * raw;
            const numberbound cover = covariancecover(raw);
            const real total = cover.total();
            if (coverkeepsdecimals(total) && !undecidedat(c, cover.solver, fourthdecimal)) continue;
            judge(s, c, covariancebound(j, k), 4, false, final);
        }
    }
    return s;
}

std::string unevenweightscause()
{
    real least = 0, most = 0;
    for (int i = 1; i <= fit.nrows; ++i) {
        const real sd = fit.rowsd[static_cast<size_t>(i)];
        if (!(sd > 0)) continue;
        least = least > 0 ? std::min(least, sd) : sd;
        most = std::max(most, sd);
    }
    return most > evenspread * least ? "on rows this unevenly weighted: bring their sds closer together" : "";
}

// The cause named is the one the rows have: rows that barely determine some enthalpies
// whatever their sds (nearly parallel rows), else sds far apart on rows that share
// end-members; or, where the solver is not to blame, rows whose own rounding is a visible
// part of their sds (an experiment's, or the last bits of a value as read), else values
// so large that the numbers they give cannot keep their decimals.
void refusedigits(bool bycholeski, const shortfall& s)
{
    const int rows = fit.nrows;
    real coarsest = 0, largest = 0;
    int coarsestrow = 0;
    for (int i = 1; i <= rows; ++i) {
        const real sd = fit.rowsd[static_cast<size_t>(i)];
        const real y = fit.y[static_cast<size_t>(i)];
        largest = std::max(largest, std::fabs(y));
        if (!(sd > 0)) continue;
        const real c = std::max(rowrounding(i) / sd, rowsdrounding(i));
        if (c > coarsest) {
            coarsest = c;
            coarsestrow = i;
        }
    }
    const std::vector<int> barely = s.bysolver ? barelydetermined() : std::vector<int>{};
    const std::string uneven = s.bysolver ? unevenweightscause() : "";
    std::string cause;
    if (!barely.empty())
        cause = "on rows that barely determine the " + std::string(barely.size() == 1 ? "enthalpy" : "enthalpies") + " of " +
                columnnames(barely);
    else if (!uneven.empty())
        cause = uneven;
    else if (coarsest > 1e-9L)
        cause = rowscause(coarsestrow);
    else
        cause = "on rows with values this large (up to " + sizetext(largest) + " kJ)";
    bombout(bycholeski ? "choleski" : "qr",
            std::string(bycholeski ? "the normal equations and QR lose" : "QR loses") + " too many digits " + cause +
                " (dataset not written)",
            0);
}

}  // namespace zt
