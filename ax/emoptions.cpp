/*
 * Reads the options that may follow an end-member in the a-x file and checks charged species.
 * optionsloop peeks at the next token and turns it into an option code, either an integer or a
 * keyword through emoptioncode. After taking the token it hands off to readdqf, readmake or
 * readcheck, and it stops at the first token that is no option. The same templates serve
 * single-end-member phase records and solution end-members; only the latter take check and
 * exclude. Make and check coefficients are kept as whole numbers over one common denominator,
 * which chargechecks compares exactly.
 */
#include "ax/emoptions.h"

#include <cstdlib>
#include <type_traits>

#include "ax/axtokens.h"
#include "numeric/methods/integers.h"
#include "runtime/bytes.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "runtime/words.h"
#include "script/settings.h"
#include "thermo/dataset.h"

namespace zt {

namespace {

// Scales bufferdel before it is added to the buffer end-member's dqfb.
constexpr real rln10 = 0.0083144L * 2.302585092994046L;

// The mode in which the fitset refusals below apply.
bool infitset() { return run.calcmode == 4; }

bool endsincharge(const std::string& name) { return !name.empty() && (name.back() == '+' || name.back() == '-'); }

// Counts trailing + and - signs: Ca++ gives 2, Cl- gives 1, H2O gives 0.
int16_t chargecount(const std::string& name) {
    int16_t z = 0;
    for (size_t i = name.size(); i > 0 && (name[i - 1] == '+' || name[i - 1] == '-'); --i) ++z;
    return z;
}

// A word that reads like a DQF keyword whose increment sign is not the single byte 0xC6
// (for example a file saved as UTF-8).
bool looksliketheincrement(const std::string& word) {
    // Skips the leading high bytes, then wants G at the end of the word or before '('; it needs at
    // least one high byte and the G.
    size_t i = 0;
    while (i < word.size() && static_cast<unsigned char>(word[i]) >= 0x80) ++i;
    return i > 0 && i < word.size() && word[i] == 'G' && (i + 1 == word.size() || word[i + 1] == '(');
}

// lcm of the denominators, within 16 bits; ownername names the end-member or phase.
int16_t commondivisor(const std::array<int16_t, maxphasevars + 1>& dens, int n, const std::string& ownername) {
    // Denominators 2, 3 and 4 give 12; the loop stops once the running value passes 16 bits.
    int32_t running = dens[1];
    for (int i = 2; i <= n; ++i) {
        running = lcm(running, dens[static_cast<size_t>(i)]);
        if (std::abs(running) > INT16_MAX) break;
    }
    if (std::abs(running) > INT16_MAX) {
        bombout("setup phases", "common denominator beyond 16 bits for " + ownername, 0);
    }
    return static_cast<int16_t>(running);
}

int16_t scaledcoefficient(int16_t divisor, int16_t den, int16_t num, const std::string& ownername) {
    // divisor/den is whole because divisor comes from the lcm of the denominators. Divisor 12, den
    // 4 and num 3 give 9, i.e. 3/4 as 9/12. The product is formed in 64 bits so the range check
    // sees it before narrowing.
    const int64_t v = static_cast<int64_t>(divisor / den) * num;
    if (v < INT16_MIN || v > INT16_MAX) bombout("setup phases", "coefficient beyond 16 bits for " + ownername, 0);
    return static_cast<int16_t>(v);
}

// What the templates need about the owner. solution picks the messages and checks, and nvars (0
// for single-end-member phases) is how many x coefficients check reads.
struct optioncontext {
    bool solution;
    std::string emname;      // the end-member's name, for the messages
    std::string phasename;   // the phase's name
    std::string takecontext; // context of the option token
    int16_t nvars;
};

template <typename record>
void readdqf(record& r, int16_t kind, const optioncontext& oc) {
    // The kind comes from the keyword that introduced the DQF: 0 for the plain forms, 1 to 5 for
    // the G(...) forms.
    r.dqfkind = kind;
    if (infitset()) refusetoken("setup phases", "DQF not allowed in fitset");
    if (!ds.oldds && r.nmake <= 0) refusetoken("setup phases", "need to \"make\" end-member before DQF-ing it");
    // The values a, b and c follow as the next three tokens, in that order.
    if (axtok.nextkind == wkword) refuselookahead("setup phases", "keyword after DQF not allowed now (include in make)");
    const std::string tail = " in a+bT+cP in DQF term for " + oc.emname;
    nextaxtoken("a" + tail);
    r.dqfa = getsingle(axtok.kind, axtok.token, "a" + tail);
    nextaxtoken("b" + tail);
    r.dqfb = getsingle(axtok.kind, axtok.token, "b" + tail);
    nextaxtoken("c" + tail);
    r.dqfc = getsingle(axtok.kind, axtok.token, "c" + tail);
}

template <typename record>
void readmake(record& r, const optioncontext& oc) {
    // A count follows, then for each end-member an optional action word, a name and a rational
    // coefficient.
    const std::string countcontext = "no of end-members to construct " + oc.emname;
    nextaxtoken(countcontext);
    const int16_t n = getinteger(axtok.kind, axtok.token, countcontext);
    if (infitset() && n != 1) refusetoken("setup phases", "several end-member make not allowed in fitset");
    if (n < 1) refusetoken("setup phases", "too few end-members to construct " + oc.emname);
    if (n > maxmake) refusetoken("setup phases", "too many end-members to construct " + oc.emname + maxtext(maxmake));
    r.nmake = n;
    r.makedivisor = 1;
    std::array<int16_t, maxphasevars + 1> nums{}, dens{};
    for (int k = 1; k <= n; ++k) {
        const size_t kk = static_cast<size_t>(k);
        r.makeaction[kk] = actnone;
        readname(axtok.nextkind, axtok.nexttoken, "action for end-members in making " + oc.emname);
        const str22& w = axtok.nexttoken;
        // The action word is tested on the look-ahead and taken only when recognised, so a name
        // may follow directly.
        int32_t action = actnone;
        if (w == "ordered") action = actordered;
        else if (w == "disordered") action = actdisordered;
        else if (w == "equilibrium" || w == "equil") action = actequilibrium;
        if (action != actnone) {
            r.makeaction[kk] = action;
            nextaxtoken("action for end-members in making " + oc.emname);
        }
        const std::string namecontext = "names of end-members to construct " + oc.emname;
        nextaxtoken(namecontext);
        r.makeemname[kk] = readname(axtok.kind, axtok.token, namecontext);
        checkindataset(r.makeemname[kk], tokenplace());
        // Outside fitset mode, a solution end-member cannot be made from itself.
        if (oc.solution && !infitset() && r.makeemname[kk] == oc.emname) {
            refusetoken("setup phases",
                        "names: end-member, " + oc.emname + ", and name in make, " + r.makeemname[kk] + ", must be different");
        }
        const std::string coefcontext = "coeffs of end-members to construct " + oc.emname;
        nextaxtoken(coefcontext);
        getrational(axtok.kind, axtok.token, nums[kk], coefcontext, dens[kk]);
    }
    // Coefficients 1/2 and 1/3 give makedivisor 6 and makecoef 3 and 2.
    r.makedivisor = commondivisor(dens, n, oc.emname + " in " + oc.phasename);
    for (int k = 1; k <= n; ++k) {
        const size_t kk = static_cast<size_t>(k);
        r.makecoef[kk] = scaledcoefficient(r.makedivisor, dens[kk], nums[kk], oc.emname + " in " + oc.phasename);
    }
}

// Reads one rational per phase variable and stores them over a common xdivisor; with no variables
// nothing is stored.
void readcheck(axem& em, const optioncontext& oc) {
    const std::string context = "coeffs in x defining pure end-members for " + oc.emname;
    std::array<int16_t, maxphasevars + 1> nums{}, dens{};
    for (int v = 1; v <= oc.nvars; ++v) {
        nextaxtoken(context);
        getrational(axtok.kind, axtok.token, nums[static_cast<size_t>(v)], context, dens[static_cast<size_t>(v)]);
    }
    if (oc.nvars < 1) return;
    em.xdivisor = commondivisor(dens, oc.nvars, oc.emname + " in " + oc.phasename);
    for (int v = 1; v <= oc.nvars; ++v) {
        const size_t vv = static_cast<size_t>(v);
        em.xnum[vv] = scaledcoefficient(em.xdivisor, dens[vv], nums[vv], oc.emname + " in " + oc.phasename);
    }
}

// The option code taken, or the look-ahead, is none that the end-member takes.
[[noreturn]] void wrongcode(const optioncontext& oc, bool lookahead) {
    const std::string routine = oc.solution ? "setup phases" : "reading";
    const std::string message = (oc.solution ? "wrong code in info for " : "wrong code for additional info for ") + oc.emname;
    if (lookahead) refuselookahead(routine, message);
    refusetoken(routine, message);
}

template <typename record>
void optionsloop(record& r, const optioncontext& oc) {
    // Carried across iterations and set only by emoptioncode's DQF words, so an integer code 3
    // reads a DQF with the kind last set, or 0.
    int16_t dqfkind = 0;
    for (;;) {
        int16_t code = optnone;
        // The option is decided on the look-ahead. A token that is neither an integer nor a word,
        // or a word with no code, ends the options without being taken.
        if (axtok.nextkind == wkinteger) {
            std::string errtext;
            if (!readint(axtok.nexttoken, code, errtext)) wrongcode(oc, true);
        } else if (axtok.nextkind == wkword) {
            code = emoptioncode(axtok.nexttoken, dqfkind);
            if (code == optnone && looksliketheincrement(axtok.nexttoken)) {
                refuselookahead("setup phases", "unknown option " + showrefusedbytes(axtok.nexttoken) + " for " + oc.emname +
                                                    " (the increment sign must be the single byte 0xC6)");
            }
        } else {
            return;
        }
        if (code == optnone) return;
        // The option token is taken only now, so the readers below start at its first argument.
        nextaxtoken(oc.takecontext);
        switch (code) {
            case optdqf:
                readdqf(r, dqfkind, oc);
                // A new DQF clears the varied flags; applymcentries sets them again for terms an
                // mc entry varies.
                if constexpr (std::is_same_v<record, axem>) r.dqfvaried.fill(false);
                if constexpr (std::is_same_v<record, emphaserec>) {
                    // Only for the phase named by settings.buffername whose emname is buffer, b is
                    // shifted by bufferdel times rln10.
                    if (r.name == settings.buffername && r.emname == "buffer") r.dqfb += settings.bufferdel * rln10;
                }
                break;
            case optmake:
                readmake(r, oc);
                break;
            case optcheck:
                // Only solution end-members take check and exclude; for other records the branch
                // is dropped at compile time and the code is refused.
                if constexpr (std::is_same_v<record, axem>) {
                    readcheck(r, oc);
                } else {
                    wrongcode(oc, false);
                }
                break;
            case optexclude:
                if constexpr (std::is_same_v<record, axem>) {
                    r.excluded = true;
                } else {
                    wrongcode(oc, false);
                }
                break;
            default:
                wrongcode(oc, false);
        }
    }
}

template <typename record>
void chargechecks(record& r, bool solution, const std::string& emname, const wordplace& emat) {
    // Fields 18 and 19 stay 0 unless a charged compound passes every check.
    r.props.field(18) = 0;
    r.props.field(19) = 0;
    // Without make, the name itself must be in the dataset and carry no charge.
    if (r.nmake <= 0) {
        checkindataset(emname, emat);
        if (endsincharge(emname)) refuseword("setupphases", "charged species not allowed as end-members", emname, emat);
        return;
    }
    bool charged = false;
    for (int k = 1; k <= r.nmake; ++k) charged = charged || endsincharge(r.makeemname[static_cast<size_t>(k)]);
    if (!charged) return;
    if (r.nmake != 2) bombout("setupphases", "must be just 2 charged species in a compound", 0);
    if (!endsincharge(r.makeemname[1]) || !endsincharge(r.makeemname[2])) {
        bombout("setupphases", "all species in a compound must be charged", 0);
    }
    // c_k = makecoef_k / makedivisor, compared exactly in whole numbers
    const int64_t c1 = r.makecoef[1], c2 = r.makecoef[2], d = r.makedivisor;
    // Solution compounds need coefficients summing to one, c1 + c2 = d; others need equal
    // coefficients. Na+ 1/2 with Cl- 1/2 gives d 2 and c1 = c2 = 1, so the sum is 2.
    const bool meanform = solution ? c1 + c2 == d : c1 == c2;
    if (!meanform) bombout("setupphases", "compound not in mean form", 0);
    const int16_t z1 = chargecount(r.makeemname[1]), z2 = chargecount(r.makeemname[2]);
    // Compares sign counts times coefficients: Ca++ 1/3 with Cl- 2/3 over d 3 gives 2*1 = 1*2.
    if (z1 * c1 != z2 * c2) bombout("setupphases", "compound not charged-balanced", 0);
    r.props.field(18) = z1;
    r.props.field(19) = z2;
}

}  // namespace

// Words match exactly, apart from the choice of DQF or dqf. G(make), G(mod), G(od), G(tran) and
// G(rcal), each preceded by the increment byte, delta or del, give dqfkind 1 to 5 in that order.
int16_t emoptioncode(const std::string& word, int16_t& dqfkind) {
    const std::string inc(1, incrementbyte);
    if (word == "DQF" || word == "dqf" || word == "deltaG" || word == inc + "G") {
        dqfkind = 0;
        return optdqf;
    }
    static const char* const kinds[] = {"make", "mod", "od", "tran", "rcal"};
    for (int k = 0; k < 5; ++k) {
        const std::string tail = std::string("G(") + kinds[k] + ")";
        if (word == inc + tail || word == "delta" + tail || word == "del" + tail) {
            dqfkind = static_cast<int16_t>(k + 1);
            return optdqf;
        }
    }
    if (word == "make") return optmake;
    if (word == "check") return optcheck;
    if (word == "exclude") return optexclude;
    return optnone;
}

void checkindataset(const std::string& name, const wordplace& at) {
    int16_t i = 0;
    // The index found is not used; only presence matters.
    if (!findindataset(name, i)) refuseword("reading", showrefusedbytes(name) + " not in \"" + ds.dsfilename + "\"", name, at);
}

void reademoptions(emphaserec& ph) {
    // Single-end-member phases have no variables, so nvars is 0 here.
    const optioncontext oc{false, ph.emname, ph.name, "option for " + ph.name, 0};
    optionsloop(ph, oc);
}

void reademoptions(axem& em, const axphase& ph) {
    // nvars tells readcheck how many x coefficients to read.
    const optioncontext oc{true, em.name, ph.shortname, "code for additional end-member info for " + em.name, ph.nvars};
    optionsloop(em, oc);
}

// With solution false, a charged make needs equal coefficients rather than a sum of one.
void checkcharges(emphaserec& ph, const wordplace& emat) { chargechecks(ph, false, ph.emname, emat); }

void checkcharges(axem& em, const axphase&, const wordplace& emat) { chargechecks(em, true, em.name, emat); }

}  // namespace zt
