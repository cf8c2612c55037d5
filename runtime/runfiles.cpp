#include "runtime/runfiles.h"

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/interrupts.h"
#include "runtime/numberformat.h"
#include "runtime/prefs.h"
#include "runtime/prompts.h"
#include "runtime/reporter.h"
#include "runtime/runopen.h"
#include "runtime/words.h"

namespace zt {

runfilestate runfiles;

namespace {
void dropwholefiles();
}  // namespace

void resetrunfiles()
{
    closefile(runfiles.datafile, true, "datafile");
    runfiles.datafile.name.clear();
    runfiles.curfilename.clear();
    runfiles.scriptfilename.clear();
    runfiles.datafilenamesuffix.clear();
    runfiles.inputs.clear();
    runfiles.readinputs.clear();
    runfiles.outputs.clear();
    dropwholefiles();
    runfiles.holding = false;
    runfiles.earlierlog = false;
    runfiles.writefailed = false;
    runfiles.wholefailed = false;
    unguardall();
}

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Output names are cut to 22 characters after the prefix; from this suffix length on,
// the cut makes "-ic" and "-it" (and more) the same file.
constexpr size_t clashingsuffixlength = 20;

struct sidefile {
    int bit;
    const char* suffix;
    const char* message;
    int16_t after;
};

const std::array<sidefile, 7> sidefiles{{
    {chsummary, "-o.txt", "summary output in the file, ", 1},
    {chql, "-ql.txt", "other (eg quillet) output in the file, ", 1},
    {chit, "-it.txt", "a-x info in the file, ", 1},
    {chic, "-ic.txt", "details of calc results in the file, ", 1},
    {chcsv, ".csv", "info in csv format in the files, ", 0},
    {chcsv2, "-2.csv", " and ", 1},
    {chsvg, ".svg", "graphics info in the files, ", 0},
}};

const char* const logprefix = "zt-log";
const char* const logsuffix = ".txt";
const std::string logname = std::string(logprefix) + logsuffix;

// The log's first lines as openlog writes them.
bool isprogramlog(const std::string& name) { return filebeginswith(name, std::string(logheading) + "\n\n"); }

// The outputs erased at the end when they received nothing.
bool issidechannel(int bit) { return bit >= chic && bit <= chsvg; }
// For openoutput: an output of no channel.
constexpr int nochannel = -1;

// The refinement's report, details and csv files, in the order of opening.
struct fitfile {
    int bit;
    const char* prefix;
    const char* suffix;
    const char* message;
};
const std::array<fitfile, 3> fitfiles{{
    {chsummary, "ds-o", ".txt", nullptr},
    {chic, "ds-ic", ".txt", "intermediate/auxiliary calc results are in the file, "},
    {chcsv, "ds-", ".csv", "dataset in csv format in the file, "},
}};

bool samefileas(const std::string& output, const runinput& input)
{
    return output == input.name || samefile(output, input.name);
}

bool isinput(const std::string& output)
{
    for (const runinput& input : runfiles.inputs)
        if (samefileas(output, input)) return true;
    return false;
}

void forgetwhole(const textfile& f)
{
    auto& whole = runfiles.wholefiles;
    whole.erase(std::remove(whole.begin(), whole.end(), &f), whole.end());
}

// The outputs still being written whole, or closed but not yet placed, never reach their
// names. Removed before they are unguarded, so that a signal in between still removes them.
void dropwholefiles()
{
    for (textfile* f : runfiles.wholefiles) {
        const std::string fresh = f->freshname;
        dropfile(*f);
        unguardname(fresh);
    }
    runfiles.wholefiles.clear();
    for (const closedwhole& c : runfiles.closedwholefiles) {
        static_cast<void>(erasefilenamed(c.freshname));
        unguardname(c.freshname);
    }
    runfiles.closedwholefiles.clear();
}

// A file that could not be written is a failure of the run, whatever else ended it.
void reportclosing(const std::string& handle, const std::string& filename, int error)
{
    writeconsole("problem closing " + handle + "\n");
    reportfilefailure(filename, error);
    runfiles.writefailed = true;
}

// quiet: after a platform failure, whose message was the report.
void closeandkeep(textfile& f, bool keep, const std::string& name, bool quiet)
{
    const std::string filename = f.name;
    const std::string fresh = f.freshname;
    const bool closed = closetextfile(f);
    // left at its fresh name, still guarded, or removed
    if (!fresh.empty()) {
        if (closed) runfiles.closedwholefiles.push_back({fresh, filename, name});
        else unguardname(fresh);
        runfiles.wholefailed = runfiles.wholefailed || !closed;
    }
    forgetwhole(f);
    if (!closed && !quiet) reportclosing(name, filename, f.error);
    if (!keep && !filename.empty() && !erasefilenamed(filename) && !quiet)
        writeconsole("problem erasing  " + name + "\n");
}

// The channels whose files are held.
std::vector<int> heldbits()
{
    std::vector<int> bits;
    for (int bit = chsummary; bit <= chsvg; ++bit) {
        if ((channels.outchannels & (1 << bit)) != 0 && channels.files[static_cast<size_t>(bit)].held) bits.push_back(bit);
    }
    return bits;
}

// A held output that may not be created is closed as if it had never been opened.
void dropheld(int bit)
{
    textfile& f = channels.files[static_cast<size_t>(bit)];
    // an earlier log stays guarded until it is erased
    if (f.name != logname) unguardname(f.name);
    // never on the disk: nothing to fail
    closeandkeep(f, true, channelhandlename(bit), false);
    f.name.clear();
    channels.outchannels &= ~(1 << bit);
}

// The output is on the disk with this run's text: a signal no longer removes its name,
// but a side output that is still empty goes; an earlier log has been replaced.
void ondisk(int bit, const std::string& name)
{
    if (issidechannel(bit)) guardemptyoutput(name);
    else unguardname(name);
    if (name == logname) runfiles.earlierlog = false;
}

// A held output created with the text written to it so far.
void release(int bit)
{
    textfile& f = channels.files[static_cast<size_t>(bit)];
    // guarded as empty before it exists, so that no signal can leave it empty
    if (issidechannel(bit)) guardemptyoutput(f.name);
    releasefile(f);
    ondisk(bit, f.name);
}

void dropallheld()
{
    for (int bit : heldbits()) dropheld(bit);
}

void refuseclash(const std::string& routine, const std::string& output, const runinput& input)
{
    if (!samefileas(output, input)) return;
    dropallheld();
    const std::string start = "the " + input.description + " file " + inquotes(input.name);
    if (output == input.name) bombout(routine, start + " is one of the files this run writes: use another suffix", 0);
    bombout(routine,
            start + " is one of the files this run writes, through its other name " + inquotes(output) +
                ": remove that name or use another suffix",
            0);
}

// Creates, or holds, an output of this channel (or of none).
void openoutput(const std::string& prefix, const str22& suffix, textfile& f, std::string& name, int bit)
{
    name = prefix + trunc22(suffix);
    refuseclashes("openoutfile", {name});
    if (std::find(runfiles.outputs.begin(), runfiles.outputs.end(), name) == runfiles.outputs.end())
        runfiles.outputs.push_back(name);
    if (runfiles.holding) {
        holdforwriting(f, name);
        // an earlier run's file goes at a signal rather than pass for this run's; at the
        // log's name only a log (guarded from the start), never a file of the user's
        if (name != logname) guardname(name);
        return;
    }
    if (issidechannel(bit)) guardemptyoutput(name);
    openforwriting(f, name);
    ondisk(bit, name);
}

// Opens one output file of the run and attaches it to its channel.
std::string openchannelfile(const std::string& prefix, const std::string& suffix, int bit)
{
    std::string name;
    openoutput(prefix, suffix, channels.files[static_cast<size_t>(bit)], name, bit);
    channels.outchannels |= 1 << bit;
    channels.fileused[static_cast<size_t>(bit)] = false;
    return name;
}

}  // namespace

void openscriptfile()
{
    putstr(1, runopening.progname + "  running at " + runopening.datetimestamp, 1, 12);

    runfiles.datafilenamesuffix = prefs.scriptsuffix;
    std::string name;
    promptdatafile("zt-", runfiles.datafilenamesuffix, "script info", name, runfiles.datafile);
    runfiles.curfilename = name;
    runfiles.scriptfilename = name;
}

void opensidefiles()
{
    std::string name;
    const str22& sfx = runfiles.datafilenamesuffix;
    if (sfx.size() >= clashingsuffixlength)
        bombout("startout", "script suffix " + inquotes(sfx) + " too long: at most " +
                                wholetostr(clashingsuffixlength - 1) +
                                " characters, as output file names are cut to 22 after \"zt-\"",
                0);

    for (const sidefile& s : sidefiles) {
        name = openchannelfile("zt-", sfx + s.suffix, s.bit);
        if (s.bit == chsummary) runfiles.curfilename = name;
        putstr(0, s.message + quoted(name), s.after, 9);
    }
    putstr(2, "these may not all be populated, depending on the calcs;", 1, 9);
    putstr(0, "zeltram should delete empty files at the end of each run", 1, 9);
}

void startfitfiles(const str22& ztdssuffix, const str22& emsuffix)
{
    std::string name;
    runfiles.datafilenamesuffix = ztdssuffix;
    promptdatafile("ds-scr", runfiles.datafilenamesuffix, "script info", name, runfiles.datafile);
    runfiles.scriptfilename = name;
    runfiles.datafilenamesuffix = ztdssuffix;
    const str22& sfx = runfiles.datafilenamesuffix;

    for (const fitfile& file : fitfiles) {
        name = openchannelfile(file.prefix, sfx + file.suffix, file.bit);
        if (file.bit == chsummary) runfiles.curfilename = name;
        if (file.message != nullptr) putstr(0, file.message + quoted(name), 1, 9);
    }

    str22 scriptsuffix = prefs.scriptsuffix;
    promptdatafile("zt-", scriptsuffix, "script info", name, runfiles.datafile);
    runfiles.curfilename = name;
    runfiles.scriptfilename = name;

    putstr(1, "running FITSET from within " + runopening.progname, 1, 13);
    putstr(0, "at " + runopening.datetimestamp, 1, 13);
    if (sfx.empty()) bombout("startout", "blank datafilenamesuffix?", 0);
    // the new dataset and end-member file, written after the fit, before its questions;
    // the dataset is placed first
    checkwholefile(newdatasetname(sfx), true);
    checkwholefile(emifilename(emsuffix), false);
}

void promptdatafile(const std::string& prefix, str22& suffix, const std::string& description,
                    std::string& filename, textfile& f)
{
    if (suffix.empty()) {
        const std::string question = description.empty()
                                         ? std::string("suffix to name for datafile")
                                         : "suffix to name for " + description + " datafile";
        promptword(question, suffix);
    }
    if (suffix.empty()) bombout("promptdatafile", "expecting a suffix for data filename", 0);
    const std::string name = prefix + suffix + ".txt";
    if (!openforreading(f, name, description, "promptdatafile")) {
        putstr(1, "cannot locate file " + inquotes(name), 1, 13);
        bombout("promptdatafile", "datafile needed", 0);
    }
    filename = name;
}

std::vector<std::string> runoutputnames(const str22& sfx)
{
    std::vector<std::string> names{logprefix + trunc22(logsuffix)};
    if (!sfx.empty()) {
        for (const sidefile& s : sidefiles) names.push_back("zt-" + trunc22(sfx + s.suffix));
    }
    return names;
}

std::vector<std::string> fitoutputnames(const str22& sfx)
{
    std::vector<std::string> names{logprefix + trunc22(logsuffix)};
    for (const fitfile& file : fitfiles) names.push_back(file.prefix + trunc22(sfx + file.suffix));
    return names;
}

std::string newdatasetname(const str22& suffix) { return "zt-ds" + trunc22(suffix + ".txt"); }

std::string emifilename(const str22& emsuffix) { return "ds-em" + trunc22(emsuffix + "-i.txt"); }

void noteinput(const std::string& routine, const std::string& name, const std::string& description)
{
    if (name.empty()) return;
    // a signal must never remove it, even while the run is refusing it
    unguardname(name);
    if (runfiles.earlierlog && (name == logname || samefile(name, logname))) {
        runfiles.earlierlog = false;
        unguardname(logname);
    }
    const runinput input{name, description};
    const auto noted = [&](const runinput& i) { return i.name == name; };
    if (std::none_of(runfiles.inputs.begin(), runfiles.inputs.end(), noted)) runfiles.inputs.push_back(input);
    for (const std::string& output : runfiles.outputs) refuseclash(routine, output, input);
}

bool openforreading(textfile& f, const std::string& name, const std::string& description,
                    const std::string& routine)
{
    noteinput(routine, name, description);
    for (const readinput& read : runfiles.readinputs) {
        if (read.name != name) continue;
        openreadtext(f, name, read.text);
        return true;
    }
    {
        // a pipe there waits for its writer: a wait that an ending signal must end
        const endablewait wait;
        if (!openforreadingunnoted(f, name)) return false;
    }
    runfiles.readinputs.push_back({name, f.contents});
    return true;
}

void startcalculation() { runfiles.readinputs.clear(); }

void refuseclashes(const std::string& routine, const std::vector<std::string>& outputs)
{
    for (const std::string& output : outputs)
        for (const runinput& input : runfiles.inputs) refuseclash(routine, output, input);
}

void holdoutputs() { runfiles.holding = true; }

void releaseoutputs()
{
    runfiles.holding = false;
    for (int bit : heldbits()) {
        refuseclashes("startout", {channels.files[static_cast<size_t>(bit)].name});
        release(bit);
    }
}

void openoutfile(const std::string& prefix, const str22& suffix, textfile& f, std::string& name)
{
    openoutput(prefix, suffix, f, name, nochannel);
}

void openwholefile(const std::string& name, textfile& f)
{
    refuseclashes("openoutfile", {name});
    if (std::find(runfiles.outputs.begin(), runfiles.outputs.end(), name) == runfiles.outputs.end())
        runfiles.outputs.push_back(name);
    // the fresh file is guarded from the instant it exists
    const endingsignalshold hold;
    openwholeforwriting(f, name);
    guardname(f.freshname);
    forgetwhole(f);
    runfiles.wholefiles.push_back(&f);
}

void checkwholefile(const std::string& name, bool keeping)
{
    checkwholewritable(name);
    if (keeping) checkkeepable(name);
}

namespace {

// A file written whole as its placing leaves it.
struct wholeplacing {
    const closedwhole* file = nullptr;
    earlierfile earlier;
    bool kept = false;    // what its name held is kept
    bool placed = false;  // its name holds the new file
    bool stuck = false;   // what its name held could not be given back ...
    int error = 0;        // ... for this reason
    bool unsynced = false;  // its folder could not be synced
    // What its name held stays under the name it was kept under: the new file at its name
    // may not outlast a power cut.
    bool keepssecondname() const { return kept && placed && unsynced; }
};

std::string joinednames(const std::vector<wholeplacing>& files)
{
    std::string names;
    for (const wholeplacing& p : files) names += (names.empty() ? "" : " and ") + p.file->name;
    return names;
}

// What each name holds now and, where the name this run kept its earlier file under
// stays, that name (or that it held none), after the cause.
std::string eachnameholds(const std::string& cause, const std::vector<wholeplacing>& files)
{
    std::string text = cause + ": ";
    for (const wholeplacing& p : files) {
        if (&p != &files.front()) text += "; ";
        const std::string& name = p.file->name;
        if (p.placed) text += name + " holds this run's new file";
        else if (p.stuck) text += name + " holds nothing";
        else text += name + " is as it was before this run";
        const bool told = p.stuck || p.keepssecondname();
        if (told && !p.earlier.kept.empty()) text += ", its earlier file kept as " + p.earlier.kept;
        else if (told) text += ", which was free before this run";
    }
    return text;
}

// After a failure at a placing: what each name holds now.
std::string nameshold(const std::vector<wholeplacing>& files)
{
    const bool undone = std::none_of(files.begin(), files.end(), [](const wholeplacing& p) { return p.stuck; });
    if (undone)
        return joinednames(files) + (files.size() > 1 ? " are as they were" : " is as it was") +
               " before this run: no new file placed";
    return eachnameholds("the placing could not be undone", files);
}

}  // namespace

namespace {

// A fresh file that the system would not remove, with its reason, to be reported.
struct leftover {
    const closedwhole* file;
    int error;
};

// Renames each file to its name in turn, once no name would refuse it, and keeps what
// each name but the last held first (the last placing needs no undoing). The first failure
// stops the placing, and the fresh files not placed are removed: the file that failed,
// or none.
const closedwhole* placeeach(std::vector<wholeplacing>& files, bool placing, int& error, std::vector<leftover>& left)
{
    const auto remove = [&left](const closedwhole& c) {
        if (!erasefilenamed(c.freshname)) left.push_back({&c, errno});
    };
    const closedwhole* failed = nullptr;
    for (const wholeplacing& p : files) {
        if (placing && !canplacewholefile(p.file->name, error)) {
            placing = false;
            failed = p.file;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        wholeplacing& p = files[i];
        const closedwhole& c = *p.file;
        if (placing && i + 1 < files.size()) {
            p.kept = keepearlierfile(c.name, p.earlier, error);
            if (!p.kept) {
                placing = false;
                failed = &c;
            }
        }
        if (!placing) {
            remove(c);
        } else if (placewholefile(c.freshname, c.name, error)) {
            p.placed = true;
        } else {
            placing = false;
            failed = &c;
            remove(c);
        }
        unguardname(c.freshname);
    }
    return failed;
}

// After a failure: each name given back what it held, the last placed first; what cannot
// be is left where the user finds it.
void undoplacing(std::vector<wholeplacing>& files)
{
    for (auto p = files.rbegin(); p != files.rend(); ++p) {
        if (!p->kept) continue;
        if (restoreearlierfile(p->file->name, p->earlier, p->placed, p->error)) {
            p->placed = false;
        } else {
            p->stuck = true;
            p->kept = false;
        }
    }
}

// Each folder synced once, after every renaming, and the earlier files kept removed once
// the names they were kept for are on the disk (where they may not be, each stays under
// the name it was kept under); the failures, to be reported.
void settleplacing(std::vector<wholeplacing>& files, std::vector<std::pair<const closedwhole*, int>>& unsynced,
                   std::vector<std::pair<const wholeplacing*, int>>& undropped)
{
    std::string lastfolder;
    bool folderok = true;
    int error = 0;
    for (wholeplacing& p : files) {
        if (!p.placed && !p.kept) continue;
        const std::string folder = folderof(p.file->name);
        if (folder != lastfolder) folderok = syncfolder(folder, error);
        lastfolder = folder;
        // a failure names each file there
        p.unsynced = !folderok;
        if (!folderok) unsynced.emplace_back(p.file, error);
    }
    for (const wholeplacing& p : files) {
        if (p.kept && !p.keepssecondname() && !dropearlierfile(p.earlier, error)) undropped.emplace_back(&p, error);
    }
}

// How the placing went, for its report.
struct placingoutcome {
    const closedwhole* failed = nullptr;
    int error = 0;
    std::vector<std::pair<const closedwhole*, int>> unsynced;
    std::vector<std::pair<const wholeplacing*, int>> undropped;
    std::vector<leftover> left;
};

// The console's lines and standard error's, in the order a reader of both expects.
void reportplacing(const std::vector<wholeplacing>& files, const placingoutcome& o)
{
    if (o.failed != nullptr) {
        reportclosing(o.failed->handle, o.failed->name, o.error);
        for (const wholeplacing& p : files)
            if (p.stuck) reportfilefailure(p.file->name, p.error);
        reportfilenote(nameshold(files));
    }
    for (const auto& [c, e] : o.unsynced) reportclosing(c->handle, c->name, e);
    // after a failed placing its report said what each name holds
    if (!o.unsynced.empty() && o.failed == nullptr)
        reportfilenote(eachnameholds("the folder could not be synced, so the new names may not outlast a power cut",
                                     files));
    for (const auto& [p, e] : o.undropped) {
        writeconsole("problem erasing  " + p->file->handle + "\n");
        reportfilefailure(p->earlier.kept, e);
    }
    for (const leftover& l : o.left) {
        writeconsole("problem erasing  " + l.file->handle + "\n");
        reportfilefailure(l.file->freshname, l.error);
    }
}

}  // namespace

void placewholefiles()
{
    std::vector<closedwhole> closed;
    closed.swap(runfiles.closedwholefiles);
    std::vector<wholeplacing> files(closed.size());
    for (size_t i = 0; i < closed.size(); ++i) files[i].file = &closed[i];
    placingoutcome outcome;
    // the console's text so far goes now, while a signal may still end the run: a line on
    // standard error sends it first, and the console may be slow to take it
    flushconsole();
    // all of them or none: a signal waits until each has its name, or each name what it
    // held, and until the report has said so, whatever ends the run after
    const endingsignalshold hold;
    outcome.failed = placeeach(files, !runfiles.wholefailed && runfiles.wholefiles.empty(), outcome.error, outcome.left);
    if (outcome.failed != nullptr) undoplacing(files);
    settleplacing(files, outcome.unsynced, outcome.undropped);
    reportplacing(files, outcome);
    flushconsole();
}

void lookforearlierlog()
{
    holdendingsignals();
    runfiles.earlierlog = isprogramlog(logname);
    // from now on a signal removes it, unless an input noted meanwhile is it
    if (runfiles.earlierlog) guardname(logname);
}

void startinputsnoted() { releaseendingsignals(); }

namespace {

// Every open channel file closed, in bit order; side files that received nothing erased.
void closechannels(bool quiet)
{
    for (int bit = chsummary; bit <= chsvg; ++bit) {
        if ((channels.outchannels & (1 << bit)) == 0) continue;
        const size_t b = static_cast<size_t>(bit);
        const bool keep = bit == chsummary || bit == chlog || channels.fileused[b];
        const std::string name = channels.files[b].name;
        closeandkeep(channels.files[b], keep, channelhandlename(bit), quiet);
        unguardname(name);
    }
    channels.outchannels = 0;
}

// The run ends before its own log reached the disk. An earlier run's log goes rather than
// pass for this run's, unless it is one of the inputs or another name of one; erased
// before it is unguarded, so that a signal in between still removes it.
void removeearlierlog(bool quiet)
{
    if (!runfiles.earlierlog) return;
    runfiles.earlierlog = false;
    if (!isinput(logname) && isprogramlog(logname) && !erasefilenamed(logname) && !quiet)
        writeconsole("problem erasing  " + channelhandlename(chlog) + "\n");
    unguardname(logname);
}

// Before the script is named the file at zt-log.txt may be the script the run was about
// to be given: the held log takes the name only where it replaces nothing, or an earlier
// log of this program that is none of the inputs.
bool heldlogmaytakethename()
{
    return !nameexists(logname) || (isprogramlog(logname) && !isinput(logname));
}

// An output held back from an input is never created, nor erased, nor is a log held back
// from a file of the user's; the others are created with their text.
void releaseordropheld()
{
    runfiles.holding = false;
    for (int bit : heldbits()) {
        const std::string& name = channels.files[static_cast<size_t>(bit)].name;
        if (isinput(name) || (name == logname && !heldlogmaytakethename())) dropheld(bit);
        else release(bit);
    }
}

}  // namespace

void closefile(textfile& f, bool keep, const std::string& name) { closeandkeep(f, keep, name, false); }

void closeall()
{
    writeconsole("\n");
    dropwholefiles();
    releaseordropheld();
    removeearlierlog(false);
    closechannels(false);
    unguardall();
}

void abandonfiles()
{
    dropwholefiles();
    // the platform's message is the report; a file that fails again has nothing to add
    try {
        releaseordropheld();
    } catch (const RunEnded&) {
        dropallheld();
    }
    // a name that could not be created is left as it was, the log's too
    const textfile& log = channels.files[chlog];
    if (log.name == logname && !log.isopen) runfiles.earlierlog = false;
    removeearlierlog(true);
    for (int bit = chsummary; bit <= chsvg; ++bit) {
        if (!channels.files[static_cast<size_t>(bit)].isopen) channels.outchannels &= ~(1 << bit);
    }
    closechannels(true);
    unguardall();
}

}  // namespace zt
