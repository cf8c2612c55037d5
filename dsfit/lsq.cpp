#include "dsfit/lsq.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dsfit/lsqarith.h"
#include "dsfit/lsqbounds.h"
#include "dsfit/lsqdigits.h"
#include "dsfit/lsqfactor.h"
#include "dsfit/lsqrank.h"
#include "dsfit/lsqsolvers.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/fitsetstate.h"

namespace zt {

namespace {

// The solve by the solver asked for, held to the written digits: the first solve is in
// 80-bit reals; where a bound shows that a better solve would write a number otherwise,
// the fit is done again, by QR in 80-bit reals after Cholesky (whose bounds grow with the
// square of the amplification, QR's with the amplification), then by QR in 113-bit
// reals, whose rounding is 2^49 times smaller; the run ends where even that leaves a
// number that must keep its decimals without them. Each solve's H is taken once more
// from its residual worked in 113-bit reals.
void solveheld(bool bycholeski)
{
    for (const bool cholesky : {true, false}) {
        if (cholesky && !bycholeski) continue;
        forgetbounds();
        bool held = cholesky ? cholesky80(amplificationcap) : qr80(amplificationcap);
        if (held) {
            fromfactor(false);
            refinesolution();
            estimatebounds(cholesky, unitroundoff);
            held = amplification(cholesky, amplificationcap) <= 1;
        }
        if (held) {
            const shortfall s = digittest(false);
            if (!s.any) return;
            if (!s.bysolver) refusedigits(bycholeski, s);
        }
    }
    forgetbounds();
    if (!qr113(quadamplificationcap)) refusedigits(bycholeski, {true, true});
    fromfactor(true);
    refinesolution();
    estimatebounds(false, quadroundoff);
    shortfall s = digittest(true);
    // Only a fit the cheap bound would refuse pays for the second step.
    if (s.any && s.bysolver && tightenbounds()) s = digittest(true);
    if (s.any) refusedigits(bycholeski, s);
}

}  // namespace

real fitvariancefactor() { return fit.nrows > ds.ntp ? fit.sigfitsq : 1; }

namespace {

void reactionterms(const fitexprec& r)
{
    std::vector<std::pair<int, real>>& terms = lsqf.terms;
    terms.clear();
    for (int i = 1; i <= r.nrx; ++i)
        terms.emplace_back(r.rxem[static_cast<size_t>(i)], static_cast<real>(r.rxcoef[static_cast<size_t>(i)]));
}

}  // namespace

real reactionvariance(const fitexprec& r)
{
    reactionterms(r);
    return squaredcombination(lsqf.terms);
}

numberbound reactionvariancebound(const fitexprec& r, real variance)
{
    reactionterms(r);
    return combinationbound(lsqf.terms, variance);
}

bool reactionsin113()
{
    if (lsqf.inquad || !qrfactor113(quadamplificationcap)) return false;
    invertfactor(true);
    return true;
}

real enthalpyerror(int j) { return enthalpybound(j).total(); }

real covarianceerror(int i, int j) { return covariancebound(i, j).total(); }

real writtencovarianceerror(int i, int j)
{
    if (lsqb.known) {
        const real cover = covariancecover(fit.xx[fitat(i, j)]).total();
        if (coverkeepsdecimals(cover)) return cover;
    }
    return covarianceerror(i, j);
}

real leverageerror(int i) { return leveragebound(i).total(); }

real sigfiterror() { return sigfitbound().total(); }

void forgetfitbounds()
{
    forgetbounds();
    lsqf.inquad = false;
}

void qr()
{
    refuseundetermined("qr");
    solveheld(false);
}

void choleski()
{
    putstr(1, "constructing LSQ for choleski...", 1, 9);
    refuseundetermined("choleski");
    solveheld(true);
    // Reported only once the digits are known to hold.
    std::string line = "lsq (choleski) gives sigfit = ";
    addreal(3, true, 0, std::sqrt(fit.sigfitsq), line);
    line += "     (ndf = " + wholetostr(fit.nrows - ds.ntp) + ")";
    putstr(1, line, 1, 13);
}

}  // namespace zt
