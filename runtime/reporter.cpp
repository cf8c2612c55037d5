/*
 * Ends a run in one of two ways. bombout builds a report block and writes it to the console with
 * each part cut by cut255, and whole to the summary, log and ic channels. It then closes all
 * files, waits for return unless autoexit is set, and throws RunEnded{1}. killrun writes a short
 * notice to the console, summary and log, then throws RunEnded{0}. Both write through writeblock,
 * which skips any channel whose bit is clear in outchannels.
 */
#include "runtime/reporter.h"

#include "runtime/numberformat.h"

#include <algorithm>

#include "runtime/capacities.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/records/runsettings.h"
#include "runtime/runfiles.h"
#include "runtime/textfile.h"
#include "runtime/types.h"
#include "runtime/words.h"

namespace zt {

namespace {

std::string cut255(const std::string& text) {
    // Text of at most maxtextlen characters comes back unchanged; longer text keeps only its first
    // maxtextlen.
    return text.size() <= static_cast<size_t>(maxtextlen) ? text : text.substr(0, maxtextlen);
}

// Straight to the channel, past putstr: no console cut and no used-flag.
void writeblock(int bit, const std::string& block) {
    // The block is dropped silently when the channel's bit is off, or when a file channel's file
    // is not open.
    if ((channels.outchannels >> bit & 1) == 0) return;
    if (bit == chconsole) {
        writeconsole(block);
    } else {
        textfile& f = channels.files[static_cast<size_t>(bit)];
        if (f.isopen) writefiletext(f, block);
    }
}

}  // namespace

void bombout(const std::string& routine, const std::string& message, int32_t flag) { bombout(routine, message, flag, ""); }

void bombout(const std::string& routine, const std::string& message, int32_t flag, const std::string& place) {
    // The console shows at most 255 characters of each; the files get the report whole.
    auto report = [&](const std::string& r, const std::string& m, const std::string& p) {
        std::string block = "\n-- run bombed in " + r + " : " + m + "\n" + (p.empty() ? "" : p + "\n") + "\n";
        if (flag == 1) {
            block +=
                "\n===This shouldn't have happened...===\n"
                "please report this to the maintainers of this program\n"
                "with full details, relevant files etc etc\n\n";
        }
        return block;
    };
    writeblock(chconsole, report(cut255(routine), cut255(message), cut255(place)));
    const std::string whole = report(routine, message, place);
    // These writes must come before closeall, which closes the channel files and clears
    // outchannels; after it, writeblock would write nothing.
    for (int bit : {chsummary, chlog, chic}) writeblock(bit, whole);
    closeall();
    if (!settings.autoexit) {
        writeconsole("\nhit return to exit program\n");
        std::string ignored;
        readconsoleline(ignored);  // end of input just ends the pause
    }
    flushconsole();
    throw RunEnded{1};
}

void killrun() {
    const std::string block = "\n-- run killed --\n";
    for (int bit : {chconsole, chsummary, chlog}) writeblock(bit, block);
    closeall();
    flushconsole();
    throw RunEnded{0};
}

bool iskill(const std::string& answer) {
    // Anything shorter than four characters cannot trim to "kill", so the trim is skipped; " kill
    // " trims to "kill" and counts.
    if (answer.size() < 4) return false;
    return trimblanks(answer) == "kill";
}

std::string capacitytext(int limit, const std::string& what) {
    return " (at most " + wholetostr(limit) + " " + what + ")";
}

}  // namespace zt
