// What the dataset reader learns of the dataset file, and the compositions it reads for
// the working end-members.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/capacities.h"
#include "runtime/textfile.h"
#include "runtime/types.h"
#include "runtime/zeroedmemory.h"

namespace zt {

constexpr int maxcomppairs = 8;  // composition pairs per end-member in the file
constexpr int oxygenindex = 10;  // element index of O in the oxide table

// Pairs per end-member held in memory: the oxide conversion may append an O pair.
using pairarray16 = std::array<int16_t, maxcomppairs + 2>;
using pairarrayreal = std::array<real, maxcomppairs + 2>;

struct datasetstate {
    textfile dsfile;
    str22 dsfilename;
    bool spswitch = false;   // Sterner-Pitzer fluid equations (generations 6 and 7)
    int16_t dsmode = 0;      // layout: -1 oldest, 5, 6, 7
    bool oldds = false;
    int16_t ntp = 0;
    std::array<str22, maxdsentries + 1> dsnames;
    std::array<std::string, maxdsentries + 1> dswholenames;  // as written, not cut to 22
    std::string dstitle;

    // Composition as read, per working end-member.
    std::array<int16_t, maxems + 1> emnox{};
    std::array<pairarray16, maxems + 1> emoxide{};
    std::array<pairarrayreal, maxems + 1> emoxamount{};
    std::array<real, maxems + 1> emnatoms{};

    // Work arrays of one reading pass: dataset entry of each working end-member, and per
    // entry whether (and by which working end-member) it is used.
    std::array<int16_t, maxems + 1> dspos{};
    std::array<bool, maxdsentries + 1> dsused{};
    std::array<int16_t, maxdsentries + 1> dsem{};

    // Per pair of dataset entries, as the last reading took their covariance: half a
    // unit of the last digit its text gives (covrounding) and its size (covsize), so
    // that a combination of covariances can be told apart from the rounding of its
    // terms; they hold for the pairs of entries marked in covread. covgeneration counts
    // the readings (never reset, so that what was worked out from an earlier reading is
    // never taken for this one).
    zeroedreals covrounding, covsize;
    std::array<bool, maxdsentries + 1> covread{};
    uint32_t covgeneration = 0;
    real& covroundingat(int p, int q) { return covrounding[covpairindex(p, q)]; }
    real& covsizeat(int p, int q) { return covsize[covpairindex(p, q)]; }
    static size_t covpairindex(int p, int q) {
        return static_cast<size_t>(p) * (maxdsentries + 1) + static_cast<size_t>(q);
    }
};
extern datasetstate ds;

}  // namespace zt
