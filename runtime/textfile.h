// Line-oriented text files. Only the run-files routines open, close and erase them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zt {

struct textfile {
    textfile() = default;
    // the one owner of its descriptor
    textfile(const textfile&) = delete;
    textfile& operator=(const textfile&) = delete;

    std::string name;
    bool isopen = false;
    bool writing = false;
    // An output held back: its text is kept here until the file may be created.
    bool held = false;
    std::string heldtext;
    // Reading: the whole file, one text for every opening of its name in a calculation,
    // and where this opening's next line starts.
    std::shared_ptr<const std::string> contents;
    size_t next = 0;
    size_t linestart = 0;  // where the last line read began
    // Writing: the file's descriptor and the text not yet handed to it.
    int fd = -1;
    std::string pending;
    // A file written whole: the fresh name beside its own under which the text is written
    // until the closing renames it.
    std::string freshname;
    // The platform's error number of a write or close that failed, kept after closing.
    int error = 0;
};

// Every opening below first closes a file still open in f as closetextfile does; a text
// that could not all be written then ends the program as below, so that none is dropped.
//
// false when the file cannot be opened or read. The reading stops after the first line that
// readfileline refuses. Only the run files' openforreading calls it, which notes the file
// as one of the run's inputs first.
bool openforreadingunnoted(textfile& f, const std::string& name);
// Opens the text that openforreadingunnoted read from the name, without reading or copying
// it again.
void openreadtext(textfile& f, const std::string& name, std::shared_ptr<const std::string> contents);
// A file that cannot be created or written ends the program with the platform's message
// and this exit status (no report block).
constexpr int platformfailurestatus = 2;
// The error number given for a name that is not a regular file (a pipe, socket or device).
constexpr int notaregularfile = -1;
// The error number given for a file to be written whole whose every fresh name is taken.
constexpr int freshnamestaken = -2;
// The error number given for a file to be written whole whose every name to keep the
// earlier file under is taken.
constexpr int keptnamestaken = -3;
// Creates the file, or empties an earlier one of that name; a file that cannot be created
// ends the program as above. The text goes to a file of this name alone: a name that is
// a link, or one of several names of a file, is replaced by a new file rather than
// written through, so that no other file is ever changed under it. A pipe, socket or
// device at the name is refused without waiting for it.
void openforwriting(textfile& f, const std::string& name);
// Like openforwriting, but nothing reaches the disk until releasefile: the text written
// meanwhile is kept, and a file closed while held is never created.
void holdforwriting(textfile& f, const std::string& name);
// Creates the held file and writes the text kept for it to the disk.
void releasefile(textfile& f);
// Like openforwriting, but the name holds the whole text or what it held before, never a
// part: the text goes to a fresh file of its own beside it (f.freshname, created as
// openforwriting creates a file, and never one that was there), which closetextfile leaves
// there once all of it is on the disk, for placewholefile, and removes otherwise. The name
// is checked at once as by checkwholewritable.
void openwholeforwriting(textfile& f, const std::string& name);
// Ends the program as openwholeforwriting would at this name, before any text is written:
// a pipe, socket, device or folder there, a file that may not be written (a link there is
// replaced, never followed) or, in a shared folder with its sticky bit set, a file of
// another user there, or every fresh name beside it taken.
void checkwholewritable(const std::string& name);
// Ends the program where keepearlierfile could find no name for the earlier file: only
// where the name holds one.
void checkkeepable(const std::string& name);
// The name given the file that closetextfile left at its fresh name; a link at the name is
// replaced, not followed. false, with the error number, when it could not be: the fresh
// file is then still there, for the caller to remove.
[[nodiscard]] bool placewholefile(const std::string& fresh, const std::string& name, int& error);
// false, with the error number, where checkwholewritable would refuse the name now.
[[nodiscard]] bool canplacewholefile(const std::string& name, int& error);

// What a name held before placewholefile replaced it, while it can still be given back.
struct earlierfile {
    // The name it is kept under, beside its own (".old", or ".old2" to ".old9" where that
    // is taken); empty when the name was free.
    std::string kept;
    // Moved there, where the file system gives no file a second name.
    bool moved = false;
};
// Keeps what the name holds, a link too, under a name of its own that was free: a second
// name of the same file, so that the name itself holds it all along, or where the file
// system allows none, the file moved there. false, with the error number, when it cannot
// be kept: the name then holds what it held.
[[nodiscard]] bool keepearlierfile(const std::string& name, earlierfile& earlier, int& error);
// The name given back what it held before keepearlierfile, whether or not placewholefile
// replaced it since. false, with the error number, when it could not be: the kept name
// then still holds the earlier file.
[[nodiscard]] bool restoreearlierfile(const std::string& name, const earlierfile& earlier, bool replaced,
                                      int& error);
// The kept name gone, if it is not already. false, with the error number, when it could
// not be removed.
[[nodiscard]] bool dropearlierfile(const earlierfile& earlier, int& error);
// The folder that holds the name.
std::string folderof(const std::string& name);
// The folder on the disk, so that the names it was given last outlast a power cut (where
// the user may list it). false, with the error number, when it could not be.
[[nodiscard]] bool syncfolder(const std::string& folder, int& error);
// Closes without writing the text still pending: a file written whole never reaches its
// name, and its fresh file is removed.
void dropfile(textfile& f);
// One line without its line end; false at end of file or on a read failure. A line longer
// than maxinputline bytes, or holding a control byte, ends the run naming the file and the line.
bool readfileline(textfile& f, std::string& line);
// The last line that readfileline gave, whole (empty before the first).
std::string lastlineread(const textfile& f);
bool atendoffile(textfile& f);
void rewindfile(textfile& f);
void writefiletext(textfile& f, const std::string& text);
void flushfile(textfile& f);
// false when closing failed: the text could not all be written (f.error says why); a file
// written whole is also synced to the disk before it is closed. Only the run files call
// it: everything else closes through closefile, which reports.
[[nodiscard]] bool closetextfile(textfile& f);
// The platform's message for a file that could not be written, on standard error.
void reportfilefailure(const std::string& name, int error);
// A line on standard error beside those messages: what the failure left.
void reportfilenote(const std::string& text);
// false when erasing failed. Erasing removes the name only, never what a link leads to.
[[nodiscard]] bool erasefilenamed(const std::string& name);
// The name is a regular file of its own (not a link) whose text begins with these bytes.
// Looks without waiting, whatever the name is, and notes nothing.
bool filebeginswith(const std::string& name, const std::string& text);
bool fileexists(const std::string& name);
// The name is taken, by a file of any kind or by a link, even one that leads nowhere.
bool nameexists(const std::string& name);
// Both names exist and are one file (a link, or another spelling on a file system that
// ignores case).
bool samefile(const std::string& a, const std::string& b);

}  // namespace zt
