// Invariant points where the lines meet on a value of the running list, or within rounding
// of one, and the uncertainties of lines of constant P or T: three polymorphs, two of one
// entropy (kxb = kxa is a line of constant P), with P calculated along T.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "reactions/intersections.h"
#include "reactions/reactionsearch.h"
#include "reactions/reactiontable.h"
#include "runtime/bytes.h"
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

// The words of the first row of reaction r's lines in the table under the given heading.
std::vector<std::string> tablerow(const std::string& out, const std::string& heading, int r) {
    bool intable = false;
    for (const std::string& l : testing::linesof(out)) {
        if (l.rfind(heading, 0) == 0) intable = true;
        std::istringstream in(l);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (intable && !words.empty() && words[0] == std::to_string(r)) return words;
    }
    ADD_FAILURE() << "no row " << r << " in\n" << out;
    return {};
}

// The line of a point's coordinates with no uncertainty.
std::string coordinates(const char* P, const char* T) {
    return std::string("P = ") + P + " kbar (sd = 0), T = " + T + " " + degreebyte + "C (sd = 0), (cor = 0)\n";
}

int reactionnumber(const std::string& text) {
    for (int i = 1; i <= reactions.nreac; ++i) {
        const std::string& t = reactions.reactiontext[at(i)];
        if (t.size() >= text.size() && t.compare(t.size() - text.size(), text.size(), text) == 0) return i;
    }
    ADD_FAILURE() << "no reaction " << text;
    return 0;
}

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

// Without covariances no line moves: the sd of each variable is 0 at every line and at
// the point, a line of constant P or T included.
TEST_F(LevelLine, WithoutCovariancesALineOfConstantPOrTHasNoSd) {
    setup(false, t1 + 75);
    std::string out = searchtableandpoints();
    std::vector<std::string> row = tablerow(out, "P(kbar)", reactionnumber("kxb = kxa"));
    ASSERT_EQ(row.size(), 19u) << out;  // the number, 16 values, sdT and sdP
    EXPECT_EQ(row[17], "0") << out;
    EXPECT_EQ(row[18], "0") << out;
    EXPECT_NE(out.find(coordinates("5.751", "625.00")), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;

    // x1 = q + c1 has no volume change, a line of constant T (900 K) along P.
    resetall(3);
    resetsearch();
    setcomponents({"Al2O3", "SiO2"});
    addem("q", plain(-910.7L, 0.0415L, 2.25L, false), {0, 1});
    addem("c1", plain(-1675.3L, 0.0505L, 2.5L, false), {1, 0});
    addem("x1", plain(-2594.1L, 0.083L, 4.75L, false), {1, 1});
    addem("x2", plain(-2584, 0.092L, 4.375L, false), {1, 1});
    ptdiagram(1);  // T along P
    out = searchtableandpoints();
    row = tablerow(out, std::string("T") + degreebyte + "C", reactionnumber("x1 = q + c1"));
    ASSERT_EQ(row.size(), 13u) << out;
    EXPECT_EQ(row[1], "626.85") << out;
    EXPECT_EQ(row[11], "0") << out;
    EXPECT_EQ(row[12], "0") << out;
    EXPECT_NE(out.find(coordinates("5.334", "626.85")), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
}

}  // namespace
}  // namespace zt
