/*
 * Checks the Gibbs energy routines `gof`, `gem`, `gemlessh` and `gempstep` against values worked
 * out independently: G = H - TS at the reference point, Cp from curvature, dG/dP = V for each
 * equation of state, Landau and Bragg-Williams order, fluid mixing, cordierite hydration, aqueous
 * terms, prepared records, made end-members, exact 113-bit values and the fatal paths. The helpers
 * above the tests recompute volumes by hand, and the tests compare them with numerical derivatives
 * of `gof`. All tests share global state (`ds`, `ws`, `settings`, `run`, `fit`, `pd`, `phases`),
 * so the fixture calls `resetthermo()` before each test. Tests that loop over layouts call it
 * again per case, before setting that case's flags and adding its end-members.
 */
#include "thermo/gibbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ax/phaserecords.h"
#include "tests/thermo/thermotest.h"
#include "thermo/braggwilliams.h"
#include "thermo/einstein.h"
#include "thermo/fluids.h"
#include "support/quadgibbs.h"

namespace zt {
namespace {

using namespace thermotest;

// Reference temperature in K, reference pressure in kbar (0.001 kbar is 1 bar) and the gas
// constant in kJ/(mol K).
const real Tr = 298.15L, Pr = 0.001L, R = 0.0083144L;

// Volume of a solid by the thermal-pressure Tait form (Murnaghan when K'' = 0).
real taitsolidv(const tdrecord& d, real P, real T) {
    // When kpp is 0 the coefficients stay a = 1, b = K'/K, c = 1/K', so the volume reduces to V0
    // (1 + K' P/K)^(-1/K'), the Murnaghan form.
    const real K = d.k0, kp = d.k0p, kpp = d.k0pp;
    real a = 1, b = kp / K, c = 1 / kp;
    if (kpp != 0) {
        a = (1 + kp) / (1 + kp + K * kpp);
        b = (kp + kp * kp - K * kpp) / (K * (1 + kp));
        c = (1 + kp + K * kpp) / (kp + kp * kp - K * kpp);
    }
    // xi0 is the Einstein heat-capacity function at Tr. Dividing by it makes dPth/dT at Tr equal
    // a0 K, so a0 keeps its meaning as the expansion at the reference point.
    const real x0 = d.theta / Tr;
    const real xi0 = x0 * x0 * std::exp(x0) / std::pow(std::exp(x0) - 1, 2);
    // Both Bose terms are equal at T = Tr, so pth is exactly 0 there and the volume at (Pr, Tr) is
    // d.V.
    const real pth = d.a0 * K * d.theta / xi0 * (1 / (std::exp(d.theta / T) - 1) - 1 / (std::exp(x0) - 1));
    // Dividing by the compression factor at Pr makes the returned volume equal d.V at the
    // reference state instead of at P = 0.
    const real norm = (1 - a) + a * std::pow(1 + b * Pr, -c);
    return d.V * ((1 - a) + a * std::pow(1 + b * (P - pth), -c)) / norm;
}

// A liquid gets no thermal pressure: K falls linearly with T through dkdt, and expansion is the
// factor exp(a0 (T - Tr)). The K'' coefficients are always used, with no Murnaghan branch.
real liquidv(const tdrecord& d, real P, real T) {
    const real K = d.k0 + d.dkdt * (T - Tr), kp = d.k0p, kpp = d.k0pp;
    const real a = (1 + kp) / (1 + kp + K * kpp);
    const real b = (kp + kp * kp - K * kpp) / (K * (1 + kp));
    const real c = (1 + kp + K * kpp) / (kp + kp * kp - K * kpp);
    const real norm = (1 - a) + a * std::pow(1 + b * Pr, -c);
    return d.V * std::exp(d.a0 * (T - Tr)) * ((1 - a) + a * std::pow(1 + b * P, -c)) / norm;
}

// Oldest layout: a0, f, K298, K', dK/dT sit in fields 8, 9, 11, 12, 13.
tdrecord oldrec() {
    // Only the fields named in the comment above are set; every other field keeps its default
    // value.
    tdrecord r;
    r.H = -910.7L;
    r.S = 0.04146L;
    r.V = 2.269L;
    r.cpa = 0.0979L;
    r.cpb = -3.35e-6L;
    r.cpc = -636.2L;
    r.cpd = -0.7740L;
    r.a0 = 3.3e-5L;     // linear expansion
    r.k0 = 9.8L;        // square-root factor f
    r.k0pp = 1016;      // K298
    r.theta = 4.3L;     // K'
    r.dkdt = -0.61L;    // dK/dT
    return r;
}

// Uses the oldest layout's field meanings (see `oldrec`). The volume at T comes from linear
// expansion with a square-root correction weighted by f. It is then compressed with a Murnaghan
// law at K(T) and normalised to Pr.
real murnaghanv(const tdrecord& d, real P, real T) {
    const real K = d.k0pp + d.dkdt * (T - Tr), kp = d.theta;
    const real vt = d.V * (1 + d.a0 * ((T - Tr) - 2 * d.k0 * (std::sqrt(T) - std::sqrt(Tr))));
    return vt * std::pow(1 + kp * Pr / K, 1 / kp) * std::pow(1 + kp * P / K, -1 / kp);
}

// The refinement's copy of a record (no aqueous terms, x(H2O) implied).
fitemrecord fitrecordof(const tdrecord& r) {
    fitemrecord f;
    // The code and the Bragg-Williams site count are narrowed to int16_t. Values beyond its range
    // would not survive the copy.
    f.code = static_cast<int16_t>(r.code);
    f.H = r.H;
    f.S = r.S;
    f.V = r.V;
    f.cpa = r.cpa;
    f.cpb = r.cpb;
    f.cpc = r.cpc;
    f.cpd = r.cpd;
    f.a0 = r.a0;
    f.k0 = r.k0;
    f.k0p = r.k0p;
    f.k0pp = r.k0pp;
    f.theta = r.theta;
    f.dkdt = r.dkdt;
    f.tlandau = r.tlandau;
    f.smax = r.smax;
    f.vmax = r.vmax;
    f.bwdh = r.bwdh;
    f.bwdhv = r.bwdhv;
    f.bww = r.bww;
    f.bwwv = r.bwwv;
    f.bwn = static_cast<int16_t>(r.bwn);
    f.bwfac = r.bwfac;
    f.xco2 = r.xco2;
    return f;
}

// `SetUp` runs `resetthermo()` before each test, so the global settings one test changes do not
// reach the next.
class GibbsTest : public ::testing::Test {
protected:
    void SetUp() override { resetthermo(); }
};

// For each layout, G at (Pr, Tr) must equal H - Tr S, and its numerical T slope there must equal
// -S. The variants without V, without K and without K'' must also obey this.
TEST_F(GibbsTest, ReferencePointGivesHMinusTSWithSlopeMinusS) {
    struct refcase {
        const char* name;
        tdrecord rec;
        int16_t dsmode;
        bool oldds;
    };
    tdrecord murn = solidrec();
    murn.k0pp = 0;
    tdrecord nov = solidrec();
    nov.V = 0;
    tdrecord nok = solidrec();
    nok.k0 = 0;
    const std::vector<refcase> cases = {
        {"gtx", solidrec(), 6, false}, {"gtx", murn, 6, false},      {"gtx", nov, 6, false},
        {"gtx", nok, 6, false},        {"diL", liquidrec(), 6, false}, {"spx", einsteinrec(), 7, false},
        {"cox", oldrec(), -1, true},
    };
    for (const refcase& c : cases) {
        // The reset has to come before the layout flags and the `addem` call. Otherwise earlier
        // cases' end-members and flags would remain.
        resetthermo();
        ds.dsmode = c.dsmode;
        ds.oldds = c.oldds;
        const int16_t i = addem(c.name, c.rec);
        SCOPED_TRACE(std::string(c.name) + " layout " + std::to_string(c.dsmode));
        const real g = gof(i, Pr, Tr);
        EXPECT_NEAR(static_cast<double>(g), static_cast<double>(c.rec.H - Tr * c.rec.S), 1e-9);
        // The 1e-3 K step is small enough that the central difference of the smooth G(T) meets the
        // 1e-8 tolerance on S.
        const real dgdt = ddp([i](real t) { return gof(i, Pr, t); }, Tr, 1e-3L);
        EXPECT_NEAR(static_cast<double>(dgdt), static_cast<double>(-c.rec.S), 1e-8);
    }
}

TEST_F(GibbsTest, HeatCapacityIsMinusTTimesCurvature) {
    const tdrecord r = solidrec();
    const int16_t i = addem("gtx", r);
    for (real T : {400.0L, 800.0L, 1500.0L}) {
        // Cp = a + bT + c/T^2 + d/sqrt(T). The test checks -T d2G/dT2 against it at three
        // temperatures, to a relative 2e-6, using a 0.05 K step.
        const real cp = r.cpa + r.cpb * T + r.cpc / (T * T) + r.cpd / std::sqrt(T);
        const real curv = d2dx2([i](real t) { return gof(i, Pr, t); }, T, 0.05L);
        EXPECT_NEAR(static_cast<double>(-T * curv), static_cast<double>(cp), 2e-6 * static_cast<double>(cp));
    }
}

TEST_F(GibbsTest, TinyEntropyGivesHAlone) {
    tdrecord r = solidrec();
    // With S = 5e-9, `gof` is expected to return exactly H at every P and T tried, hence
    // `EXPECT_EQ` rather than a tolerance.
    r.S = 5e-9L;
    const int16_t i = addem("H2O", r);
    for (real P : {0.001L, 7.0L}) {
        for (real T : {400.0L, 1100.0L}) EXPECT_EQ(gof(i, P, T), r.H);
    }
}

// dG/dP by a central difference against the volume of each equation of state.
TEST_F(GibbsTest, PressureDerivativeIsTheVolume) {
    // A case names the end-member, its record and layout, the Sterner-Pitzer and series flags, the
    // state point, the volume function to compare with, and the relative tolerance.
    struct volcase {
        std::string name;
        tdrecord rec;
        int16_t dsmode;
        bool spswitch;
        bool wqx;
        real P, T;
        std::function<real(const tdrecord&, real, real)> volume;
        real reltol;
    };
    tdrecord murn = solidrec();
    murn.k0pp = 0;
    tdrecord liq = liquidrec();
    liq.theta = 455;  // used only when the name does not mark a liquid
    tdrecord nok = solidrec();
    nok.k0 = 0;
    // Adapts a fluid routine that writes volume and energy through reference arguments into a
    // volume function. The record argument is ignored.
    auto fluidv = [](void (*eos)(real&, real&, real, real)) {
        return [eos](const tdrecord&, real P, real T) {
            real v, g;
            eos(v, g, P, T);
            return v;
        };
    };
    // The same adapter for `corkcs`, binding the pc and tc given in each case.
    auto gasv = [](real pc, real tc) {
        return [pc, tc](const tdrecord&, real P, real T) {
            real v, g;
            corkcs(v, g, P, T, pc, tc);
            return v;
        };
    };
    auto einsteinv = [](const tdrecord& d, real P, real T) { return d.V * calcv(P, T); };
    auto constv = [](const tdrecord& d, real, real) { return d.V; };
    // The order parameter at Tr is q298 = sqrt(1 - Tr/Tc). Tc rises with P by vmax/smax per kbar,
    // and q is 0 at and above it. The order adds vmax (q298 - q) to the Tait volume.
    auto landauv = [](const tdrecord& d, real P, real T) {
        const real q298 = std::sqrt(1 - Tr / d.tlandau);
        const real tlp = d.tlandau + P * d.vmax / d.smax;
        const real q = T < tlp ? std::sqrt((tlp - T) / d.tlandau) : 0;
        return taitsolidv(d, P, T) + d.vmax * (q298 - q);
    };
    auto bwv = [](const tdrecord& d, real P, real T) {
        // The order q comes from `bwq` with DH and W both raised linearly in P. The volume terms
        // then follow from the P-derivatives bwdhv and bwwv.
        const real q = bwq(2, T, d.bwdh + P * d.bwdhv, d.bww + P * d.bwwv, d.bwfac);
        return taitsolidv(d, P, T) + d.bwdhv + q * (d.bwwv - d.bwdhv) - d.bwwv * q * q;
    };
    const tdrecord h2o = fluidrec(-241.81L, 0.188799L, 0.0401L);
    const tdrecord co2 = fluidrec(-393.51L, 0.213677L, 0.0878L);
    const std::vector<volcase> cases = {
        {"gtx", solidrec(), 6, false, false, 0.001L, 298.15L, taitsolidv, 1e-8L},
        {"gtx", solidrec(), 6, false, false, 12, 900, taitsolidv, 1e-8L},
        {"gtx", solidrec(), 6, false, false, 45, 1450, taitsolidv, 1e-8L},
        {"gtx", murn, 6, false, false, 20, 1000, taitsolidv, 1e-8L},
        {"gtx", nok, 6, false, false, 20, 1000, constv, 1e-8L},
        {"diL", liq, 6, false, false, 5, 1400, liquidv, 1e-8L},
        {"diL", liq, 6, false, false, 30, 1700, liquidv, 1e-8L},
        {"dil", liq, 6, false, false, 5, 1400, taitsolidv, 1e-8L},
        {"Ldi", liq, 6, false, false, 5, 1400, taitsolidv, 1e-8L},
        {"cox", oldrec(), -1, false, false, 15, 1100, murnaghanv, 1e-8L},
        {"spx", einsteinrec(), 7, false, false, 0.5L, 700, einsteinv, 1e-8L},
        {"spx", einsteinrec(), 7, false, false, 25, 1300, einsteinv, 1e-8L},
        {"spx", einsteinrec(), 7, false, false, 1000, 1000, einsteinv, 1e-8L},
        // The exponential law is exact only to the 1e-8 cut-off of its series.
        {"spx", einsteinrec(), 7, false, true, 0.5L, 700, einsteinv, 1e-6L},
        {"spx", einsteinrec(), 7, false, true, 25, 1300, einsteinv, 1e-6L},
        {"spx", einsteinrec(), 7, false, true, 1000, 1000, einsteinv, 1e-6L},
        {"qzx", landaurec(), 6, false, false, 2, 700, landauv, 1e-8L},
        {"qzx", landaurec(), 6, false, false, 2, 1000, landauv, 1e-8L},
        {"abx", bwrec(), 6, false, false, 8, 900, bwv, 1e-6L},
        {"H2O", h2o, 6, false, false, 0.5L, 700, fluidv(calch2o), 1e-5L},
        {"H2O", h2o, 6, false, false, 8, 1100, fluidv(calch2o), 1e-5L},
        {"CO2", co2, 6, false, false, 0.5L, 700, fluidv(calcco2), 1e-5L},
        {"CO2", co2, 6, false, false, 12, 1100, fluidv(calcco2), 1e-5L},
        {"H2O", h2o, 6, true, false, 0.5L, 700, fluidv(calch2o), 1e-4L},
        {"H2O", h2o, 6, true, false, 8, 1100, fluidv(calch2o), 1e-4L},
        {"CO2", co2, 6, true, false, 0.5L, 700, fluidv(calcco2), 1e-4L},
        {"CO2", co2, 6, true, false, 12, 1100, fluidv(calcco2), 1e-4L},
        {"CH4", fluidrec(-74.81L, 0.18627L, 0.1501L), 6, false, false, 3, 900, gasv(0.046L, 190.6L), 1e-8L},
        {"H2", fluidrec(0, 0.13068L, 0.0233L), 6, false, false, 3, 900, gasv(0.0211L, 41.2L), 1e-8L},
        {"CO", fluidrec(-110.53L, 0.19767L, 0.0457L), 6, false, false, 3, 900, gasv(0.035L, 132.9L), 1e-8L},
        {"H2S", fluidrec(-20.3L, 0.20579L, 0.0472L), 6, false, false, 3, 900, gasv(0.0893L, 373.2L), 1e-8L},
        {"S2", fluidrec(128.54L, 0.23114L, 0.0375L), 6, false, false, 3, 900, gasv(0.08L, 259.6L), 1e-8L},
    };
    for (const volcase& c : cases) {
        resetthermo();
        ds.dsmode = c.dsmode;
        // The oldest layout is selected together with dsmode -1, as the `cox` case needs.
        ds.oldds = c.dsmode == -1;
        ds.spswitch = c.spswitch;
        settings.wqxon = c.wqx;
        tdrecord rec = c.rec;
        // These three fluids are added with V = 0. Their expected volumes come only from the fluid
        // routines. The S value picks out the one `fluidrec` built with S = 0.13068.
        if (c.name == "H2O" || c.name == "CO2" || c.rec.S == 0.13068L) rec.V = 0;
        const int16_t i = addem(c.name, rec);
        SCOPED_TRACE(c.name + " P " + std::to_string(static_cast<double>(c.P)) + " T " +
                     std::to_string(static_cast<double>(c.T)) + (c.wqx ? " wqx" : "") +
                     (c.spswitch ? " sp" : ""));
        // `seriesstart` is queried only after `gof` has run at the same P and T.
        if (c.P == 1000) {
            // The series start overshoots here, so the high-pressure guard takes over.
            gof(i, c.P, c.T);
            ASSERT_GT(seriesstart(c.P, c.T), 1);
        }
        // The Sterner-Pitzer root is bisected to a fixed tolerance: difference it wider.
        const real h = (c.spswitch ? 1e-2L : 1e-5L) * c.P;
        const real T = c.T;
        const real dgdp = ddp([i, T](real p) { return gof(i, p, T); }, c.P, h);
        // `gof` is called again at the central point so that any per-end-member state left by the
        // difference's end points belongs to this P and T.
        const real g = gof(i, c.P, c.T);  // leaves the prepared quantities of this end-member
        const real v = c.volume(rec, c.P, c.T);
        // Each G is rounded to a few units in the last place of its size and of its largest
        // terms, H and TS, whichever way the libm rounds: the quotient carries that over h,
        // which at 1 bar is as large as the volume's own tolerance.
        const real terms = std::fabs(g) + std::fabs(rec.H) + c.T * std::fabs(rec.S);
        // At 0.001 kbar, h is 1e-8, so the rounding of G is magnified 1e8-fold. This term keeps
        // such cases from failing on rounding alone.
        const real noise = 4 * std::numeric_limits<real>::epsilon() * terms / h;
        EXPECT_NEAR(static_cast<double>(dgdp), static_cast<double>(v), static_cast<double>(c.reltol * std::fabs(v) + noise));
    }
}

TEST_F(GibbsTest, VolumeTermVanishesAtReferencePressure) {
    // A record, its layout and a name are enough here, because only the difference at Pr matters.
    struct zerocase {
        const char* name;
        tdrecord rec;
        int16_t dsmode;
    };
    const std::vector<zerocase> cases = {
        {"gtx", solidrec(), 6},
        {"diL", liquidrec(), 6},
        {"cox", oldrec(), -1},
    };
    for (const zerocase& c : cases) {
        resetthermo();
        ds.dsmode = c.dsmode;
        ds.oldds = c.dsmode == -1;
        tdrecord novol = c.rec;
        novol.V = 0;
        // Each pair of end-members differs only in V, so at Pr the volume term is the only thing
        // that could separate them.
        const int16_t i = addem(c.name, c.rec);
        const int16_t j = addem(std::string(c.name) + "0", novol);
        for (real T : {500.0L, 1200.0L}) EXPECT_NEAR(static_cast<double>(gof(i, Pr, T) - gof(j, Pr, T)), 0.0, 1e-12) << c.name;
    }
    // The Einstein layout: V0 also scales its thermal correction, so look at Gv itself.
    for (bool wqx : {false, true}) {
        // `prepareeinstein` must come before `einsteingv`. The check is exact at Pr, for both
        // series settings.
        prepareeinstein(einsteinrec(), wqx);
        for (real T : {500.0L, 1200.0L}) EXPECT_EQ(einsteingv(Pr, T), 0) << wqx;
    }
}

TEST_F(GibbsTest, LandauOrderVanishesAboveTheCriticalTemperature) {
    const tdrecord r = landaurec();
    tdrecord plainrec = r;
    // smax = -1 gives the same solid without the order term. Subtracting it isolates the order
    // contribution.
    plainrec.smax = -1;
    const int16_t i = addem("qzx", r);
    const int16_t plain = addem("qzx0", plainrec);
    const real P = 3;
    // The transition temperature at P, with the slope vmax/smax added per kbar.
    const real tlp = r.tlandau + P * r.vmax / r.smax;
    const real q298 = std::sqrt(1 - Tr / r.tlandau);
    auto gord = [&](real T) { return gof(i, P, T) - gof(plain, P, T); };
    for (real T : {tlp, tlp + 0.5L, 1400.0L}) {
        // Above Tc the order term is the constant enthalpy of full order at Tr, minus T smax q298.
        // The test checks it at Tc, just above it, and far above it.
        const real hord = q298 * P * r.vmax + r.smax * r.tlandau * (q298 - q298 * q298 * q298 / 3);
        EXPECT_NEAR(static_cast<double>(gord(T)), static_cast<double>(hord - T * r.smax * q298), 1e-10);
    }
    // Continuous, with a continuous slope, across the transition.
    const real eps = 1e-4L;
    // Above Tc the slope is -smax q298, and at Tc itself q is 0. So G(Tc - eps) - G(Tc + eps)
    // comes to 2 eps smax q298 if value and slope are both continuous.
    EXPECT_NEAR(static_cast<double>(gord(tlp - eps) - gord(tlp + eps)), static_cast<double>(2 * eps * r.smax * q298),
                1e-6);
    // Below it the order entropy smax (Q298 - Q) follows from the slope.
    const real T = 700;
    const real q = std::sqrt((tlp - T) / r.tlandau);
    EXPECT_NEAR(static_cast<double>(-ddp(gord, T, 1e-3L)), static_cast<double>(r.smax * (q298 - q)), 1e-9);
}

TEST_F(GibbsTest, LandauCriticalTemperatureAtOrBelowReferenceIsClampedToNoOrder) {
    // For 250 K, 1 - Tr/Tc is about -0.19, which has no real square root, and 298.15 gives exactly
    // 0. Both must yield no order term above Tc and a finite G below it.
    for (real tl : {250.0L, 298.15L}) {
        resetthermo();
        tdrecord r = landaurec();
        r.tlandau = tl;
        tdrecord plainrec = r;
        plainrec.smax = -1;
        const int16_t i = addem("qzx", r);
        const int16_t plain = addem("qzx0", plainrec);
        // Above the transition nothing is left of the term; below it G stays finite.
        EXPECT_NEAR(static_cast<double>(gof(i, 1, 900) - gof(plain, 1, 900)), 0.0, 1e-10) << tl;
        const real g = gof(i, 20, 400);
        EXPECT_TRUE(std::isfinite(static_cast<double>(g))) << tl;
    }
}

TEST_F(GibbsTest, OldLayoutLandauIsContinuousAcrossTheTransition) {
    ds.dsmode = -1;
    ds.oldds = true;
    tdrecord r = oldrec();
    r.tlandau = 847;
    r.smax = 0.00495L;
    r.vmax = 0.1188L;
    const int16_t i = addem("qzo", r);
    const real P = 3;
    // The transition here is at 847 + 3 × 0.1188/0.00495 = 847 + 72 = 919 K.
    const real tlp = r.tlandau + P * r.vmax / r.smax;
    EXPECT_NEAR(static_cast<double>(gof(i, P, tlp - 1e-5L) - gof(i, P, tlp + 1e-5L)), 0.0, 1e-5);
}

TEST_F(GibbsTest, BraggWilliamsIsContinuousAcrossItsTransition) {
    // DH = W gives a transition at Tc = 2 W / (fac R (n + 1)).
    tdrecord r = solidrec();
    r.bwdh = r.bww = 6;
    r.bwn = 1;
    r.bwfac = 1;
    tdrecord plainrec = solidrec();
    const int16_t i = addem("abx", r);
    const int16_t plain = addem("abx0", plainrec);
    // With fac = 1 and n = 1 this is 12/(2R) = 6/0.0083144, about 721.6 K.
    const real tc = 2 * 6 / (R * 2);
    auto gord = [&](real T) { return gof(i, Pr, T) - gof(plain, Pr, T); };
    // Steps of 1e-3 K either side of Tc must give nearly equal G.
    EXPECT_NEAR(static_cast<double>(gord(tc - 1e-3L) - gord(tc + 1e-3L)), 0.0, 1e-4);
    // Fully disordered above: H = DH and S = 2 R ln 2 (two sites of two species each).
    EXPECT_NEAR(static_cast<double>(gord(tc + 50)), static_cast<double>(6 - (tc + 50) * 2 * R * std::log(2.0L)),
                1e-5);
}

TEST_F(GibbsTest, BraggWilliamsNeedsASiteCountAndReplacesLandau) {
    tdrecord off = bwrec();
    // With no sites the Bragg-Williams term is off, and G is exactly that of the plain solid.
    off.bwn = 0;
    tdrecord both = bwrec();
    // Landau fields are added on top of a Bragg-Williams record. G must not change, so the Landau
    // term is not applied.
    both.tlandau = 847;
    both.smax = 0.00495L;
    both.vmax = 0.1188L;
    const int16_t plain = addem("p", solidrec());
    const int16_t iof = addem("off", off);
    const int16_t ibw = addem("bw", bwrec());
    const int16_t iboth = addem("both", both);
    EXPECT_EQ(gof(iof, 5, 800), gof(plain, 5, 800));
    EXPECT_EQ(gof(iboth, 5, 800), gof(ibw, 5, 800));
    EXPECT_NE(gof(ibw, 5, 800), gof(plain, 5, 800));
}

TEST_F(GibbsTest, FluidMixingTermOnlyForOneFluidOfBothSpecies) {
    const int16_t h = addem("H2O", fluidrec(-241.81L, 0.188799L, 0.0401L));
    const int16_t c = addem("CO2", fluidrec(-393.51L, 0.213677L, 0.0878L));
    const real P = 5, T = 900;
    // Each call sets the fluid type and both mole fractions before evaluating, because these
    // values persist in `pd` and `ws` between calls.
    auto gwith = [&](int16_t i, int32_t fluidtype, real xc, real xh) {
        pd.fluidtype = fluidtype;
        ws.td[static_cast<size_t>(i)].xco2 = xc;
        ws.td[static_cast<size_t>(i)].xh2o = xh;
        return gof(i, P, T);
    };
    // The pure-fluid energies that every mixed value is measured from.
    const real gh = gwith(h, 0, 0, 1), gc = gwith(c, 0, 1, 0);
    EXPECT_EQ(gwith(h, 6, 0, 1), gh);
    EXPECT_EQ(gwith(c, 6, 1, 0), gc);
    // Mixed compositions under fluid types 5 and 3 must leave H2O and CO2, respectively, exactly
    // at their pure values.
    EXPECT_EQ(gwith(h, 5, 0.4L, 0.6L), gh);
    EXPECT_EQ(gwith(c, 3, 0.4L, 0.6L), gc);
    // Activity coefficients of one mixture obey Gibbs-Duhem along x(CO2).
    auto mixh = [&](real x) { return gwith(h, 6, x, 1 - x) - gh; };
    auto mixc = [&](real x) { return gwith(c, 6, x, 1 - x) - gc; };
    for (real x : {0.15L, 0.5L, 0.8L}) {
        EXPECT_GT(mixh(x), 0);
        // Gibbs-Duhem: (1 - x) d(excess of H2O)/dx + x d(excess of CO2)/dx must vanish, with both
        // derivatives taken by difference in x.
        const real gd = (1 - x) * ddp(mixh, x, 1e-4L) + x * ddp(mixc, x, 1e-4L);
        EXPECT_NEAR(static_cast<double>(gd), 0.0, 1e-6) << static_cast<double>(x);
    }
}

TEST_F(GibbsTest, CordieriteHydrationFollowsModeNameAndFluid) {
    tdrecord r = solidrec();
    const int16_t crd = addem("crd", r);
    const int16_t fcrd = addem("fcrd", r);
    const int16_t other = addem("crdx", r);
    const int16_t plain = addem("p", r);
    const real P = 4, T = 950;
    auto setfluid = [&](real xc, real xh) {
        // Only the three cordierite-named end-members get the fluid composition; `plain` keeps the
        // record's own values as the reference.
        for (int16_t i : {crd, fcrd, other}) {
            ws.td[static_cast<size_t>(i)].xco2 = xc;
            ws.td[static_cast<size_t>(i)].xh2o = xh;
        }
    };
    const real g0 = gof(plain, P, T);
    setfluid(0, 1);
    EXPECT_EQ(gof(crd, P, T), g0);  // never in mode 1
    run.calcmode = 2;
    // `crdx` gets no hydration even in mode 2, so the name must match exactly.
    EXPECT_EQ(gof(other, P, T), g0);
    const real wet = gof(crd, P, T);
    EXPECT_EQ(gof(fcrd, P, T), wet);
    EXPECT_LT(wet, g0);
    setfluid(0.5L, 0.5L);
    const real mixed = gof(crd, P, T);
    EXPECT_LT(mixed, g0);
    EXPECT_GT(mixed, wet);  // CO2 hydrates far less than H2O
    setfluid(0, 0);
    // With no H2O and no CO2 the hydration term must vanish altogether.
    EXPECT_NEAR(static_cast<double>(gof(crd, P, T) - g0), 0.0, 1e-12);

    // The refinement: only for an experiment flagged for cordierite, with x(H2O) = 1 - x(CO2).
    run.calcmode = 4;
    // Sized one past `maxdsentries`, so entries are indexed from 1 up to `maxdsentries` inclusive.
    fit.tda.assign(maxdsentries + 1, fitemrecord{});
    fit.tda[1] = fitrecordof(r);
    ds.dsnames[1] = "crd";
    ws.emname[1] = "gtx";  // the refinement must not look at the working names
    fit.expcrdflag = false;
    real g;
    // Without the experiment's cordierite flag, the refinement gives the dry value.
    gem(1, g, P, T);
    EXPECT_NEAR(static_cast<double>(g - g0), 0.0, 1e-10);
    fit.expcrdflag = true;
    gem(1, g, P, T);
    // With the flag set, the result must match the wet (x(H2O) = 1) working-list value.
    EXPECT_NEAR(static_cast<double>(g - wet), 0.0, 1e-10);
}

TEST_F(GibbsTest, AqueousSpeciesGetDebyeHueckelOnlyWithIonicStrength) {
    tdrecord r = solidrec();
    r.V = 0;
    r.aqfactor = 0.0215L;
    r.aqterm1 = 1;
    r.aqterm2 = 1;
    r.xh2o = 1;
    // `xh2o` is set to 1 and V to 0. The terms are then changed in `ws.td` after adding, with
    // ionic strength given through `aqterm3`.
    const int16_t i = addem("Kplusx", r);
    const real P = 3, T = 800;
    const real g0 = gof(i, P, T);
    ws.td[static_cast<size_t>(i)].aqterm3 = 0.25L;
    const real g1 = gof(i, P, T);
    // ln gamma = ln 10 x log10 gamma, and a positive charge product lowers G.
    EXPECT_LT(g1, g0);
    // Clearing `aqterm1` must bring G back exactly to the value before the ionic strength was set.
    ws.td[static_cast<size_t>(i)].aqterm1 = 0;
    EXPECT_EQ(gof(i, P, T), g0);
}

TEST_F(GibbsTest, RefinementReadsItsOwnRecords) {
    const tdrecord r = einsteinrec();
    ds.dsmode = 7;
    const int16_t i = addem("spx", r);
    // The working-list value at 9 kbar and 1050 K that the refinement's copy must reproduce.
    const real expected = gof(i, 9, 1050);
    // In mode 4, `gem` reads `fit.tda` and `ds.dsnames` at the dataset index, not the working
    // end-member list.
    run.calcmode = 4;
    fit.tda.assign(maxdsentries + 1, fitemrecord{});
    fit.tda[5] = fitrecordof(r);
    ds.dsnames[5] = "spx";
    real g;
    gem(5, g, 9, 1050);
    EXPECT_NEAR(static_cast<double>(g), static_cast<double>(expected), 1e-10);
}

TEST_F(GibbsTest, RefinementRecordsArePreparedAndNeverServedStale) {
    run.calcmode = 4;
    fit.tda.assign(maxdsentries + 1, fitemrecord{});
    fit.tda[1] = fitrecordof(solidrec());
    ds.dsnames[1] = "py";
    auto g = [](real P, real T) {
        real G = 0;
        gem(1, G, P, T);
        return G;
    };
    // The first call works from a record never prepared. After `preparefitrecord`, the same call
    // must give an identical result.
    const real fresh = g(20, 900);
    preparefitrecord(fit.tda[1]);
    EXPECT_TRUE(fit.tda[1].prep.valid);
    EXPECT_EQ(g(20, 900), fresh);
    // a record changed after its preparation is computed afresh
    for (real fitemrecord::*f : {&fitemrecord::V, &fitemrecord::k0, &fitemrecord::theta}) {
        fitemrecord& r = fit.tda[1];
        r = fitrecordof(solidrec());
        preparefitrecord(r);
        // The field is changed after preparation, so the stored prepared values no longer match
        // the record.
        r.*f *= 1.1L;
        const real stale = g(20, 900);
        const tdprepared kept = r.prep;
        // Clearing `prep` forces a fresh computation. The stale-prepared call must already equal
        // it, and it must differ from the unchanged value.
        r.prep = tdprepared{};
        EXPECT_EQ(stale, g(20, 900));
        EXPECT_NE(stale, fresh);
        r.prep = kept;
    }
}

// G less H is what G adds to H, and lies from its exact value (worked in 113 bits) by no
// more than a unit of the last bit of its size, whatever H: solids in the Tait form with
// and without K'' and a thermal pressure, liquids, volumes without compression, Landau
// order, over 300-1700 K and 0.001-40 kbar. So does its step from P to P + dp (0.01 kbar,
// as the refinement takes it, and up to 5 kbar). Neither size is far wider than the
// rounding it bounds.
TEST_F(GibbsTest, GLessHAndItsStepInPAreWithinTheirSizesOfTheExactValues) {
    using quadgibbs::quad;
    // A fixed seed makes the 3000 draws the same on every run.
    std::mt19937_64 draw(47);
    auto between = [&draw](real lo, real hi) { return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(draw); };
    const tdrecord kinds[] = {solidrec(), landaurec(), liquidrec()};
    const real u = std::numeric_limits<real>::epsilon() / 2;
    real closest = 1e30L, closeststep = 1e30L;
    for (int n = 0; n < 3000; ++n) {
        resetthermo();
        tdrecord r = kinds[n % 3];
        const bool liquid = n % 3 == 2;
        // H spans ±1e14 so the test can check that G less H does not carry the rounding of H.
        r.H = between(-1e14L, 1e14L);
        r.S = between(0.02L, 0.6L);
        r.V = between(1, 15);
        r.cpa = between(0.05L, 0.8L);
        if (!liquid) {
            // Every 7th draw has no K, even draws have no K'', and every 5th has no expansion.
            // Each of these branches is therefore covered.
            r.k0 = n % 7 == 0 ? 0 : between(400, 2500);
            r.k0p = between(3.5L, 7);
            r.k0pp = n % 2 == 0 ? 0 : -r.k0p / r.k0;
            r.a0 = n % 5 == 0 ? 0 : between(1e-5L, 5e-5L);
            r.theta = between(300, 900);
        }
        const int16_t i = addem(liquid ? "mixL" : "mix", r);
        // Every 11th draw sits exactly at 0.001 kbar, where the volume term should vanish.
        const real P = n % 11 == 0 ? 0.001L : between(0.001L, 40), T = between(300, 1700);
        const std::string at = std::to_string(n) + ": " + std::to_string(static_cast<double>(P)) + " kbar " +
                               std::to_string(static_cast<double>(T)) + " K";
        real G = 0, size = 0, Gh = 0;
        // `gemlessh` returns G less H together with `size`, a bound such that the error must stay
        // within half an ulp of it.
        gemlessh(i, G, P, T, size);
        const quad exact = quadgibbs::glessh(r, liquid, quadgibbs::q(P), quadgibbs::q(T));
        const real error = std::fabs(static_cast<real>(static_cast<quad>(G) - exact));
        ASSERT_LE(error, u * size) << at;
        // `closest` is the smallest ratio of bound to actual error seen. It must stay below 64 so
        // the bound is not loose.
        if (error > 0) closest = std::min(closest, u * size / error);
        // with H the same G but for the rounding of H's size
        gem(i, Gh, P, T);
        // Adding H back may cost a few roundings of |H| + |G| beyond the bound on G less H.
        EXPECT_LE(std::fabs(Gh - r.H - G), 4 * u * (std::fabs(r.H) + std::fabs(G)) + u * size) << at;

        // On even draws the step is the refinement's 0.01 kbar; on odd draws it is random up to 5
        // kbar.
        const real dp = n % 2 == 0 ? 0.01L : between(0.001L, 5);
        real step = 0, stepsize = 0;
        gempstep(i, step, P, dp, T, stepsize);
        const quad exactstep =
            quadgibbs::glessh(r, liquid, quadgibbs::q(P) + quadgibbs::q(dp), quadgibbs::q(T)) - exact;
        const real steperror = std::fabs(static_cast<real>(static_cast<quad>(step) - exactstep));
        ASSERT_LE(steperror, u * stepsize) << at << ", step " << static_cast<double>(dp);
        if (steperror > 0) closeststep = std::min(closeststep, u * stepsize / steperror);
    }
    EXPECT_LT(closest, 64) << "the size is far wider than the rounding it bounds";
    EXPECT_LT(closeststep, 64) << "the step's size is far wider than the rounding it bounds";
}

// The Einstein layout's terms carry no rounding sizes: G less H and its step refuse it
// rather than claim one (a refinement takes only layouts 5 and 6).
TEST_F(GibbsTest, GLessHAndItsStepRefuseTheEinsteinLayout) {
    ds.dsmode = 7;
    const int16_t i = addem("spx", einsteinrec());
    real G = 0, size = 0;
    // `fatalof` runs the call and captures its exit code and console output instead of letting the
    // run end.
    const fatalresult lessh = fatalof([&] { gemlessh(i, G, 9, 1050, size); });
    EXPECT_EQ(lessh.code, 1);
    EXPECT_NE(lessh.console.find(bombline("gemlessh", "no rounding sizes for the Einstein layout (dsmode 7)")), std::string::npos);
    const fatalresult step = fatalof([&] { gempstep(i, G, 9, 0.01L, 1050, size); });
    EXPECT_EQ(step.code, 1);
    EXPECT_NE(step.console.find(bombline("gempstep", "no rounding sizes for the Einstein layout (dsmode 7)")), std::string::npos);
}

TEST_F(GibbsTest, MadeEndMemberIsItsDqfPlusWeightedConstituents) {
    const int16_t a = addem("gtx", solidrec());
    const int16_t b = addem("spx", einsteinrec());
    // The layout is switched only after the two constituents have been added.
    ds.dsmode = 7;
    tdrecord made;
    made.H = 1.5L;
    made.S = 0.002L;
    made.V = 0.01L;
    phases.prec0.assign(3, emphaserec{});
    phases.prec1.resize(2);
    // Both made records use 3 × first minus 1 × second, divided by 2.
    auto fill = [&](auto& m) {
        m.nmake = 2;
        m.makedivisor = 2;
        m.makecoef[1] = 3;
        m.makecoef[2] = -1;
        m.makeindex[1] = a;
        m.makeindex[2] = b;
    };
    fill(phases.prec0[2]);
    fill(phases.prec1[1].em[3]);
    tdrecord viapure = made;
    viapure.makephase = 0;
    viapure.makeentry = 2;
    tdrecord viasoln = made;
    viasoln.makephase = 1;
    viasoln.makeentry = 3;
    const int16_t mp = addem("mdp", viapure);
    const int16_t ms = addem("mds", viasoln);
    const real P = 11, T = 870;
    // Expected value: DQF H - TS + PV plus (3 Ga - Gb)/2 at 11 kbar and 870 K.
    const real expected = 1.5L - T * 0.002L + P * 0.01L + (3 * gof(a, P, T) - gof(b, P, T)) / 2;
    run.gemcount = 0;
    EXPECT_NEAR(static_cast<double>(gof(mp, P, T)), static_cast<double>(expected), 1e-9);
    // This single evaluation of the made end-member raises the count by 2.
    EXPECT_EQ(run.gemcount, 2);
    EXPECT_NEAR(static_cast<double>(gof(ms, P, T)), static_cast<double>(expected), 1e-9);

    // With no constituents, only the DQF terms remain.
    phases.prec0[2].nmake = 0;
    EXPECT_NEAR(static_cast<double>(gof(mp, P, T)), static_cast<double>(1.5L - T * 0.002L + P * 0.01L), 1e-12);
}

TEST_F(GibbsTest, MadeEndMemberWithOldestLayoutEndsTheRun) {
    ds.dsmode = -1;
    ds.oldds = true;
    tdrecord made;
    made.makeentry = 1;
    const int16_t i = addem("mdp", made);
    const fatalresult f = fatalof([i] { gof(i, 1, 800); });
    EXPECT_EQ(f.code, 1);
    EXPECT_NE(f.console.find(bombline("gemdriver", "make end-members need a dataset of layout 5 or later")),
              std::string::npos);
    // The run must end with the dataset message alone, without an internal-error notice.
    EXPECT_EQ(f.console.find(internalnotice()), std::string::npos);
}

tdrecord hotrec() {
    tdrecord r = solidrec();
    r.a0 = 1e-3L;  // far too much expansion: the thermal pressure outruns the Tait form
    return r;
}

TEST_F(GibbsTest, ImpossibleThermalPressureEndsTheRunOutsideTheReport) {
    const int16_t i = addem("gtx", hotrec());
    fit.iexp = 7;
    const fatalresult f = fatalof([i] { gof(i, 10, 2500.15L); });
    EXPECT_EQ(f.code, 1);
    // The console line starts with the experiment number 7, the name, P and the temperature in °C:
    // 2500.15 - 273.15 = 2227.
    EXPECT_EQ(f.console.rfind("   7   gtx   10.000000      2227", 0), 0u) << f.console;
    EXPECT_NE(f.console.find(bombline("gem", "gtx: b Pth > 1, log(-ve)")), std::string::npos);
    EXPECT_EQ(f.console.find(internalnotice()), std::string::npos);
}

TEST_F(GibbsTest, ImpossibleThermalPressureIsReplacedInTheReport) {
    const int16_t i = addem("gtx", hotrec());
    // In report mode the same failure writes one line, and `gof` returns a finite G instead of
    // ending the run.
    fit.fitreport = true;
    zt::testing::consolecapture console;
    const real g = gof(i, 10, 2500.15L);
    EXPECT_EQ(console.output(), "pth problem with gtx in outxy at  10.00, 2227\n");
    EXPECT_TRUE(std::isfinite(static_cast<double>(g)));
}

TEST_F(GibbsTest, PreparedRecordsGiveTheSameGAndAChangedRecordIsNotServedStale) {
    for (const tdrecord& rec : {solidrec(), landaurec(), bwrec()}) {
        tdrecord prepared = rec;
        preparetd(prepared);
        ASSERT_TRUE(prepared.prep.valid);
        // Both records go in under the same name; each call to `addem` returns its own index.
        const int16_t fresh = addem("py", rec), ready = addem("py", prepared);
        for (real P : {0.001L, 5.0L, 40.0L}) {
            for (real T : {300.0L, 873.0L, 1500.0L}) {
                const real g = gof(fresh, P, T);
                // The prepared and unprepared records must agree to a relative 1e-15 over the
                // whole P and T grid.
                EXPECT_NEAR(static_cast<double>(gof(ready, P, T) / g), 1.0, 1e-15) << static_cast<double>(P);
            }
        }
        // Every field the prepared values come from.
        for (real tdrecord::*f : {&tdrecord::V, &tdrecord::a0, &tdrecord::k0, &tdrecord::k0p, &tdrecord::k0pp,
                                  &tdrecord::theta}) {
            tdrecord changed = rec;
            changed.*f *= 1.1L;
            // The unprepared record is replaced by the changed one, and the prepared copy gets the
            // same change without being prepared again.
            ws.td[static_cast<size_t>(fresh)] = changed;
            ws.td[static_cast<size_t>(ready)] = prepared;
            ws.td[static_cast<size_t>(ready)].*f *= 1.1L;
            // Exact equality shows that the prepared values were recomputed, not served from the
            // old preparation.
            EXPECT_EQ(gof(ready, 20, 900), gof(fresh, 20, 900));
        }
    }
}

TEST_F(GibbsTest, EveryEvaluationIsCounted) {
    const int16_t i = addem("gtx", solidrec());
    // The counter starts from 40 to show that `gof` adds one per call rather than resetting it.
    run.gemcount = 40;
    gof(i, 1, 700);
    gof(i, 2, 700);
    EXPECT_EQ(run.gemcount, 42);
}

}  // namespace
}  // namespace zt
