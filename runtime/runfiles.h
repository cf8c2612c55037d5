// Run files: opening input files by prefix and suffix, creating the output files of a
// run, and closing every channel at the end (side files that received nothing are erased).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/textfile.h"
#include "runtime/types.h"

namespace zt {

// A file the run reads, with the words its messages use for it ("script info", ...).
struct runinput {
    std::string name;
    std::string description;
};

// An input as the calculation read it: one text, which every opening of its name reads.
struct readinput {
    std::string name;
    std::shared_ptr<const std::string> text;
};

// An output written whole and closed cleanly, at its fresh name until it is placed.
struct closedwhole {
    std::string freshname;
    std::string name;
    std::string handle;  // as a failure names it on the console
};

struct runfilestate {
    textfile datafile;           // the one shared input file (script, a-x file, ...)
    std::string curfilename;
    std::string scriptfilename;
    str22 datafilenamesuffix;
    // A file the run writes must never be one it reads, under whatever name: the run
    // notes both kinds as their names become known.
    std::vector<runinput> inputs;
    // Each input is read once in a calculation (a pipe there is fed once): its text is kept
    // here, held once, and read by every later opening of its name, until the next
    // calculation.
    std::vector<readinput> readinputs;
    std::vector<std::string> outputs;  // created, or held
    // The outputs being written whole, under their fresh names until they are closed, and
    // those closed, until placewholefiles.
    std::vector<textfile*> wholefiles;
    std::vector<closedwhole> closedwholefiles;
    bool holding = false;              // outputs opened now are held until releaseoutputs
    // A log of an earlier run lies at the log's name and this run's own has not yet
    // replaced it on the disk.
    bool earlierlog = false;
    // An output could not be written when it was closed: the run ends with the platform's
    // status.
    bool writefailed = false;
    // A file written whole could not be: no other reaches its name either.
    bool wholefailed = false;
};
extern runfilestate runfiles;
void resetrunfiles();

void promptdatafile(const std::string& prefix, str22& suffix, const std::string& description,
                    std::string& filename, textfile& f);
void openoutfile(const std::string& prefix, const str22& suffix, textfile& f, std::string& name);
// An output that later runs read as an input (a refined dataset, a converted end-member
// file) is written whole or not at all: under a fresh name beside its own, synced to the
// disk when closefile closes it, until placewholefiles gives it its name; any other end, a
// signal too, removes the fresh file and leaves the name as it was.
void openwholefile(const std::string& name, textfile& f);
// Ends the run as openwholefile would when the file could not be written at this name (a
// pipe or folder there, every fresh name beside it taken, ...), and for a file placed
// before another (keeping), where the name holds a file and every name to keep that file
// under is taken: before the run spends the time that the file's text takes.
void checkwholefile(const std::string& name, bool keeping);
// The files written whole reach their names together, once every one of them is closed
// cleanly, and their folder is synced after. What each name but the last held is kept
// under a name of its own until the last is placed, so that a failure at any placing
// gives every name back what it held, and until the folder is synced, so that the earlier
// file outlasts a power cut under one of its names. A failure is reported as at a closing,
// with what each name then holds and where an earlier file is kept, and the files not yet
// placed are removed.
void placewholefiles();
// A calculation run's start: its script file (asking for the suffix when the preferences
// gave none), then its side output files.
void openscriptfile();
void opensidefiles();
// The files of a refinement run whose file suffix and end-member file suffix are given.
void startfitfiles(const str22& ztdssuffix, const str22& emsuffix);

// The names of the files a calculation run writes: the log, and the side files of the
// script suffix sfx (none while it is empty).
std::vector<std::string> runoutputnames(const str22& sfx);
// The log and the report, details and csv files of a refinement of file suffix sfx.
std::vector<std::string> fitoutputnames(const str22& sfx);
// The files a refinement writes whole: its new dataset, and the converted end-member file.
std::string newdatasetname(const str22& suffix);
std::string emifilename(const str22& emsuffix);

// Notes a file the run reads or will read. Ends the run when it is one of the outputs
// created or held so far, by name or as another name of the same file (a link, or
// another spelling on a file system that ignores case). An empty name names no file.
void noteinput(const std::string& routine, const std::string& name, const std::string& description);
// Every file the run reads is opened here, and noted first, so that no reader can be left
// out of the rule above. false when the file cannot be opened. A name read before in this
// calculation gives the text read then, without opening it again.
bool openforreading(textfile& f, const std::string& name, const std::string& description,
                    const std::string& routine);
// A repetition's start: from here on each input is read anew.
void startcalculation();
// Ends the run when one of these outputs is one of the inputs noted so far; outputs
// still held are then never created, so that nothing is written.
void refuseclashes(const std::string& routine, const std::vector<std::string>& outputs);
// Outputs opened from now on are held, so that an input whose name is known only later
// (a suffix typed at a prompt) is checked before any of them reaches the disk. A signal
// that ends the run meanwhile removes the names of the held outputs, so that no earlier
// run's file stays behind as this run's; removing a name writes through no link.
void holdoutputs();
// Creates the held outputs with what was written to them; new outputs are created at once.
void releaseoutputs();
// The first thing a run does. A log that this program wrote is known by its first lines;
// until this run's own log reaches the disk, any end of the run, a signal too, removes
// such a log at zt-log.txt, unless it is one of the run's inputs, so that it cannot pass
// for this run's. Any other file of that name is left as it is. The signals that end the
// run wait from here until startinputsnoted, so that none judges the log while a name
// that the run has read is not yet noted, but for the waits at the opening of an input:
// every name known by then must be noted.
void lookforearlierlog();
// Once the inputs that the preferences name are noted: a signal that waited comes now.
void startinputsnoted();
// The one way to close a file the run opened, input or output: a file whose text could
// not all be written is named on the console ("problem closing " and the handle's name)
// and on standard error with the platform's reason, and the run's exit status is then
// the platform's, whatever else ends it. Erases the file unless keep.
void closefile(textfile& f, bool keep, const std::string& name);
void closeall();
// After a file could not be created or written: closes every channel as closeall does,
// silently (the platform's message was the report), and erases the side files that
// received nothing.
void abandonfiles();

}  // namespace zt
