// Invariant points where the lines meet on a value of the running list, or within rounding
// of one: three polymorphs, two of one entropy (kxb = kxa is a line of constant P), with P
// calculated along T.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "reactions/intersections.h"
#include "reactions/reactionsearch.h"
#include "reactions/reactiontable.h"
#include "tests/reactions/reactionfixture.h"

namespace zt {
namespace {

using namespace reactiontest;

constexpr real pr = 0.001L;  // the reference pressure, kbar

// A solid without heat capacity, expansion or compression: G = H - T S + V (P - Pr), or,
// compressible, with its volume integral.
tdrecord plain(real H, real S, real V, bool compressible) {
    tdrecord r = solid(H, S, V);
    r.cpa = r.cpb = r.cpc = r.cpd = 0;
    r.a0 = 0;
    if (!compressible) r.k0 = 0;
    return r;
}

real linearG(real H, real S, real V, real P, real T) { return H - T * S + V * (P - pr); }

class LevelLine : public ::testing::Test {
protected:
    static constexpr real P0 = 5.75L;
    static constexpr real t1 = 823.15L;  // the first of ptdiagram's 16 values of T, 10 K apart
    real Pstar = 0;                      // the P of kxb = kxa

    // The three end-members, sil's enthalpy putting the point at T.
    void setup(bool compressible, real T) {
        resetall(3);
        resetsearch();
        setcomponents({"Al2O3", "SiO2"});
        const tdrecord a = plain(-2597.3L, 0.08L, 4.5L, compressible);
        const tdrecord b = plain(-2597.3L + 0.5L * P0, 0.08L, 4.0L, compressible);
        tdrecord s = plain(-2572.7L, 0.11L, 4.986L, compressible);
        const int16_t ia = addem("kxa", a, {1, 1}), ib = addem("kxb", b, {1, 1});
        if (compressible) {
            // the P of kxb = kxa by halving, and sil's H from the end-members' G there
            real lo = 1, hi = 10;
            for (int i = 0; i < 100; ++i) {
                const real mid = (lo + hi) / 2;
                (thermotest::gof(ib, mid, T) > thermotest::gof(ia, mid, T) ? lo : hi) = mid;
            }
            Pstar = (lo + hi) / 2;
            const int16_t is = addem("sil", s, {1, 1});
            ws.td[at(is)].H += thermotest::gof(ia, Pstar, T) - thermotest::gof(is, Pstar, T);
        } else {
            Pstar = pr - (b.H - a.H) / (b.V - a.V);
            s.H = linearG(a.H, a.S, a.V, Pstar, T) - linearG(0, s.S, s.V, Pstar, T);
            addem("sil", s, {1, 1});
        }
        ptdiagram(0);  // P along T
    }
};

TEST_F(LevelLine, APointOnOrBesideAListValueIsFoundOnceWhereTheLinesMeet) {
    for (bool compressible : {false, true})
        for (int j : {1, 2, 6, 11, 16})
            for (real dT : {0.0L, 1e-12L, -1e-12L, 1e-9L, -1e-9L}) {
                // inside the window, not on its edge
                if ((j == 1 && dT <= 0) || (j == 16 && dT >= 0)) continue;
                const real T = t1 + 10 * (j - 1) + dT;
                SCOPED_TRACE(::testing::Message() << "compressible " << compressible << ", T = list value " << j
                                                  << " + " << static_cast<double>(dT));
                setup(compressible, T);
                const std::string out = searchtableandpoints();
                EXPECT_EQ(out.find("finding the intersection"), std::string::npos) << out;
                size_t listed = 0;
                for (size_t at = out.find("intersection 1 involving"); at != std::string::npos;
                     at = out.find("intersection 1 involving", at + 1))
                    ++listed;
                EXPECT_EQ(listed, 1u) << out;
                EXPECT_EQ(m3.npoints, 1) << out;
                if (m3.npoints < 1) continue;
                EXPECT_NEAR(static_cast<double>(m3.pointA[1]), static_cast<double>(T), 1e-6);
                EXPECT_NEAR(static_cast<double>(m3.pointB[1]), static_cast<double>(Pstar), 1e-6);
            }
}

}  // namespace
}  // namespace zt
