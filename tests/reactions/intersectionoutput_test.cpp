// The bundle of a stable invariant point: each reaction's stable half, checked by the
// Schreinemakers rule worked here from the end-members' G, where one line of the point is
// one of constant P or of constant T (its change along T or P is 0 in exact arithmetic).
#include <gtest/gtest.h>

#include <cmath>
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

// A solid without heat capacity or expansion terms, all of one compressibility: a
// reaction among such solids has the entropy change and the volume change (in its
// proportion to P) of its H, S and V alone.
tdrecord plain(real H, real S, real V) {
    tdrecord r = solid(H, S, V);
    r.cpa = r.cpb = r.cpc = r.cpd = 0;
    r.a0 = 0;
    return r;
}

struct term {
    int n;
    const char* em;
};

// A reaction of the point as the test knows it: dG = G(right) - G(left); its label; and
// the Schreinemakers rule: it is stable where the absent assemblage is metastable, that
// is where the absent end-members' G exceeds that of the same composition made of the
// point's other phases (present).
struct bundlereaction {
    const char* label;
    std::vector<term> left, right, absent, present;
    bool constantT;  // its volume change is 0: a line of constant T
};

real gsum(const std::vector<term>& terms, real P, real T) {
    real s = 0;
    for (const term& t : terms) s += t.n * thermotest::gof(findem(t.em), P, T);
    return s;
}

real dgof(const bundlereaction& b, real P, real T) { return gsum(b.right, P, T) - gsum(b.left, P, T); }

bool stableat(const bundlereaction& b, real P, real T) { return gsum(b.absent, P, T) > gsum(b.present, P, T); }

// The P of reaction b's line at T, by halving between 1 and 10 kbar.
real lineP(const bundlereaction& b, real T) {
    real lo = 1, hi = 10;
    const bool risingdg = dgof(b, hi, T) > dgof(b, lo, T);
    for (int i = 0; i < 80; ++i) {
        const real mid = (lo + hi) / 2;
        ((dgof(b, mid, T) > 0) == risingdg ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

struct bundlerow {
    bool low = false, high = false;
    std::string slope;
};

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The row of the bundle whose absent label is the given one.
bundlerow rowof(const std::string& out, const std::string& label) {
    const std::vector<std::string> lines = testing::linesof(out);
    for (const std::string& l : lines)
        if (l.size() >= 96 && trimmed(l.substr(50, 16)) == label)
            return {trimmed(l.substr(66, 10)) == "stable", trimmed(l.substr(76, 10)) == "stable",
                    trimmed(l.substr(86, 10))};
    ADD_FAILURE() << "no row " << label << " in\n" << out;
    return {};
}

// Runs the search, the table and the intersections over a P-T window with P calculated
// along T, and checks every row of the one stable point against the rule.
void checkbundle(const std::vector<bundlereaction>& bundle) {
    ptdiagram(0);  // P along T
    const std::string out = searchtableandpoints();
    ASSERT_EQ(m3.npoints, 1) << out;
    ASSERT_TRUE(m3.pointstable[1]) << out;
    const real T0 = m3.pointA[1], P0 = m3.pointB[1];
    for (const bundlereaction& b : bundle) {
        SCOPED_TRACE(b.label);
        const bundlerow row = rowof(out, b.label);
        // The two halves of the line from the point: below and above it for a line of
        // constant T, else towards low and towards high T.
        real Pa = P0 - 0.5L, Ta = T0, Pb = P0 + 0.5L, Tb = T0;
        if (!b.constantT) {
            Ta = T0 - 10;
            Tb = T0 + 10;
            Pa = lineP(b, Ta);
            Pb = lineP(b, Tb);
        }
        const bool stablea = stableat(b, Pa, Ta), stableb = stableat(b, Pb, Tb);
        ASSERT_NE(stablea, stableb) << "one half of a line is stable";
        // The side columns name the halves by T: the low-T half of a steep line is the
        // lower one when the line rises, the upper one when it falls.
        bool lowisa = true;
        if (b.constantT) {
            EXPECT_EQ(row.slope, std::string(1, degreebyte)) << "a line of constant T is vertical";
            if (row.slope != std::string(1, degreebyte)) lowisa = std::stod(row.slope) > 0;
        }
        EXPECT_EQ(row.low, lowisa ? stablea : stableb) << "low T column, slope " << row.slope;
        EXPECT_EQ(row.high, lowisa ? stableb : stablea) << "high T column, slope " << row.slope;
    }
}

class Bundle : public ::testing::Test {
protected:
    void SetUp() override {
        resetall(3);
        resetsearch();
        setcomponents({"Al2O3", "SiO2"});
    }
};

TEST_F(Bundle, ALineOfConstantPHasItsStableHalvesByTheSchreinemakersRule) {
    // kxb = kxa has no entropy change; kxb's enthalpy puts its line at P0 (a little above,
    // by the compressibility).
    const std::vector<bundlereaction> bundle = {
        {"[sil]", {{1, "kxb"}}, {{1, "kxa"}}, {{1, "sil"}}, {{1, "kxa"}}, false},
        {"[kxb]", {{1, "sil"}}, {{1, "kxa"}}, {{1, "kxb"}}, {{1, "kxa"}}, false},
        {"[kxa]", {{1, "sil"}}, {{1, "kxb"}}, {{1, "kxa"}}, {{1, "kxb"}}, false},
    };
    for (int i = 0; i <= 32; ++i) {
        const real P0 = 4.2L + 0.05L * i;
        SCOPED_TRACE(::testing::Message() << "P0 = " << static_cast<double>(P0));
        SetUp();
        addem("kxa", plain(-2597.3L, 0.08L, 4.5L), {1, 1});
        addem("kxb", plain(-2597.3L + 0.5L * P0, 0.08L, 4.0L), {1, 1});
        addem("sil", plain(-2572.71L, 0.11L, 4.986L), {1, 1});
        checkbundle(bundle);
    }
}

TEST_F(Bundle, ALineOfConstantTIsVerticalWithItsStableHalfByTheSchreinemakersRule) {
    // x1 = q + c1 has no volume change (V of x1 is that of q and c1), a line of constant T
    // at 900 K; x2 = q + c1 no entropy change, a line of constant P at P0.
    const std::vector<bundlereaction> bundle = {
        {"[x2]", {{1, "x1"}}, {{1, "q"}, {1, "c1"}}, {{1, "x2"}}, {{1, "x1"}}, true},
        {"[x1]", {{1, "x2"}}, {{1, "q"}, {1, "c1"}}, {{1, "x1"}}, {{1, "x2"}}, false},
        {"[q,c1]", {{1, "x2"}}, {{1, "x1"}}, {{1, "q"}, {1, "c1"}}, {{1, "x1"}}, false},
    };
    for (int i = 0; i <= 14; ++i) {
        const real P0 = 2 + 0.5L * i;
        SCOPED_TRACE(::testing::Message() << "P0 = " << static_cast<double>(P0));
        SetUp();
        addem("q", plain(-910.7L, 0.0415L, 2.269L), {0, 1});
        addem("c1", plain(-1675.3L, 0.0505L, 2.558L), {1, 0});
        addem("x1", plain(-2594.1L, 0.083L, 4.827L), {1, 1});
        addem("x2", plain(-2586 + 0.427L * P0, 0.092L, 4.4L), {1, 1});
        checkbundle(bundle);
    }
}

}  // namespace
}  // namespace zt
