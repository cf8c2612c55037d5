#include "runtime/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <utility>

#include "runtime/capacities.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/rowmarks.h"
#include "runtime/types.h"
#include "runtime/words.h"

namespace zt {

namespace {

// Text is handed to the file in pieces of about this size, and whenever it is flushed.
constexpr size_t writechunk = 1 << 16;

// Failures outside the program's own checks end it with the platform's message and
// no report block.
[[noreturn]] void platformfailure(const std::string& name, int err) {
    reportfilefailure(name, err);
    throw RunEnded{platformfailurestatus};
}

[[nodiscard]] bool writeall(int fd, const std::string& text, int& err) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The pending text handed to the file; false with f.error set when it could not be.
[[nodiscard]] bool writepending(textfile& f) {
    if (f.pending.empty()) return true;
    int err = 0;
    const bool ok = writeall(f.fd, f.pending, err);
    f.pending.clear();
    if (!ok) f.error = err != 0 ? err : EIO;
    return ok;
}

// The handle as a closed one, its descriptor closed without a word: for closetextfile and
// dropfile alone.
void forgetfile(textfile& f) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    f.pending.clear();
    f.freshname.clear();
    f.contents.reset();
    f.next = 0;
    f.isopen = false;
    f.writing = false;
    f.held = false;
    f.heldtext.clear();
}

// A handle is opened anew only once the file open in it is closed as every file is; then it
// takes the name.
void closebeforeopening(textfile& f, const std::string& name) {
    if (f.isopen && !closetextfile(f)) platformfailure(f.name, f.error);
    f.name = name;
    f.error = 0;
}

// Never waits: a pipe without a reader would hold the opening for ever.
int openflags(bool exclusive) {
    return O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0);
}

// A pipe, socket or device: opening it may wait or act on the device, so it is refused
// before any opening, as a folder is.
bool isspecialfile(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

// A file of this name alone, empty: a link or a name shared with other files is replaced,
// never written through (another name of the file may be an input of the run).
int createoutput(const std::string& name) {
    const char* const path = name.c_str();
    struct stat st {};
    if (::lstat(path, &st) == 0 && isspecialfile(st.st_mode)) platformfailure(name, notaregularfile);
    int fd = ::open(path, openflags(false), 0666);
    if (fd < 0 && errno == ELOOP) {
        if (::unlink(path) != 0) platformfailure(name, errno);
        fd = ::open(path, openflags(true), 0666);
    }
    // a pipe or socket put there since the look above
    if (fd < 0 && errno == ENXIO) platformfailure(name, notaregularfile);
    if (fd < 0) platformfailure(name, errno);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        platformfailure(name, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        platformfailure(name, notaregularfile);
    }
    if (st.st_nlink > 1) {
        ::close(fd);
        if (::unlink(path) != 0) platformfailure(name, errno);
        fd = ::open(path, openflags(true), 0666);
        if (fd < 0) platformfailure(name, errno);
    } else if (st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        platformfailure(name, err);
    }
    return fd;
}

// In a folder with its sticky bit set (shared, as /tmp is) the system lets only the owner
// of a file, or of the folder, rename over it or remove a name of it.
bool stickyrefuses(const std::string& name, const struct stat& st) {
    const uid_t me = ::geteuid();
    if (me == 0 || st.st_uid == me) return false;
    struct stat folder {};
    return ::stat(folderof(name).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != me;
}

// What openforwriting would refuse at a name that is left as it is until the text is
// whole, and what would refuse the renaming to it: 0 where nothing does.
int replaceerror(const std::string& name) {
    const char* const path = name.c_str();
    struct stat st {};
    if (::lstat(path, &st) != 0) return errno == ENOENT ? 0 : errno;
    if (isspecialfile(st.st_mode)) return notaregularfile;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // a file the user may not write stays so, as when it is opened for writing
    if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return errno;
    if (stickyrefuses(name, st)) return EPERM;
    return 0;
}

void checkreplaceable(const std::string& name) {
    const int error = replaceerror(name);
    if (error != 0) platformfailure(name, error);
}

// Names beside the name, the first free one taken: a fresh file's (".new", then ".new2"
// to ".new9") and an earlier file's kept while the new one is placed (".old", ...).
constexpr int freshnames = 9;
const char* const freshending = ".new";
const char* const keptending = ".old";

std::string freshname(const std::string& name, int k, const char* ending = freshending) {
    return name + ending + (k > 1 ? std::string(1, static_cast<char>('0' + k)) : std::string());
}

bool allnamestaken(const std::string& name, const char* ending) {
    for (int k = 1; k <= freshnames; ++k)
        if (!nameexists(freshname(name, k, ending))) return false;
    return true;
}

// A file made now under a free name beside the name, never one that was there: its
// descriptor, or -1 with the error number.
int createbeside(const std::string& name, const char* ending, std::string& made, int& err) {
    err = EEXIST;
    for (int k = 1; k <= freshnames && err == EEXIST; ++k) {
        made = freshname(name, k, ending);
        const int fd = ::open(made.c_str(), openflags(true), 0666);
        if (fd >= 0) return fd;
        err = errno;
    }
    made.clear();
    return -1;
}

int createfresh(const std::string& name, std::string& fresh) {
    int err = 0;
    const int fd = createbeside(name, freshending, fresh, err);
    if (fd < 0) platformfailure(name, err == EEXIST ? freshnamestaken : err);
    return fd;
}

// A system that cannot sync a file or folder of this kind says EINVAL: there is nothing
// more to wait for.
[[nodiscard]] bool synced(int fd, int& err) {
    if (::fsync(fd) == 0 || errno == EINVAL) return true;
    err = errno;
    return false;
}

// The text a file open for reading holds; none for any other.
const std::string& textof(const textfile& f) {
    static const std::string none;
    return f.contents ? *f.contents : none;
}

// The number of the line that the last readfileline gave.
std::string linenumber(const textfile& f) {
    const std::string& text = textof(f);
    const auto before = text.begin() + static_cast<std::ptrdiff_t>(f.linestart);
    return wholetostr(static_cast<real>(1 + std::count(text.begin(), before, '\n')));
}

// A line longer than the reader holds would lose its later words: it is refused whole,
// naming the file and the line. The limit counts bytes, as a UTF-8 character may take
// several.
void refuselonglines(const textfile& f, const std::string& line) {
    if (line.size() <= static_cast<size_t>(maxinputline)) return;
    bombout("readfileline",
            "line too long in " + f.name + ", line " + linenumber(f) + capacitytext(maxinputline, "bytes"), 0);
}

// A control byte in an input would reach the screen as a terminal control, or be taken for
// one of the writer's row marks: the line that holds one is refused, naming the file, the
// line and the word.
void refusecontrolbytes(const textfile& f, const std::string& line) {
    size_t at = 0;
    while (at < line.size() && !iscontrolbyte(line[at])) ++at;
    if (at == line.size()) return;
    size_t start = at, end = at;
    while (start > 0 && !isblankbyte(line[start - 1])) --start;
    while (end < line.size() && !isblankbyte(line[end])) ++end;
    bombout("readfileline", "control byte " + showrefusedbytes(line.substr(at, 1)) + " in " + f.name + ", line " +
                                linenumber(f) + ", in the word " + showrefusedbytes(line.substr(start, end - start)),
            0);
}

// An editor's byte order mark at the start of a file is no character a reader takes, and
// it would join the first word unseen (a keyword that some files skip when unknown would be
// lost without a word): the file is refused, naming it.
void refusebyteordermark(const textfile& f, const std::string& line) {
    static const std::string mark = "\xEF\xBB\xBF";
    if (f.linestart != 0 || line.compare(0, mark.size(), mark) != 0) return;
    size_t end = 0;
    while (end < line.size() && !isblankbyte(line[end])) ++end;
    bombout("readfileline", "byte order mark " + showrefusedbytes(mark) + " in " + f.name + ", line 1, in the word " +
                                showrefusedbytes(line.substr(0, end)),
            0);
}

// The lines of an input as they arrive, so that the reading stops after the first line
// that readfileline refuses (one too long, or holding a control byte): nothing past it is
// ever read, and a device or an endless line cannot make the text grow without end.
class linewatch {
public:
    // How many bytes of this piece to keep; fewer than all once the reading is to stop.
    size_t keep(const char* piece, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const char c = piece[i];
            if (c == '\n') {
                if (refused()) return stopat(i + 1);
                length_ = controls_ = 0;
                lastreturn_ = false;
                continue;
            }
            ++length_;
            if (iscontrolbyte(c)) ++controls_;
            lastreturn_ = c == '\r';
            // too long whatever its end: its end is not waited for
            if (length_ > static_cast<size_t>(maxinputline) + 1) return stopat(i + 1);
        }
        return n;
    }
    bool stopped() const { return stopped_; }

private:
    // the carriage return of a line's end is no part of the line
    bool refused() const {
        const size_t end = lastreturn_ ? 1 : 0;
        return length_ - end > static_cast<size_t>(maxinputline) || controls_ > end;
    }
    size_t stopat(size_t n) {
        stopped_ = true;
        return n;
    }
    size_t length_ = 0;
    size_t controls_ = 0;
    bool lastreturn_ = false;
    bool stopped_ = false;
};

}  // namespace

void reportfilefailure(const std::string& name, int error) {
    std::string reason;
    if (error == notaregularfile)
        reason = "Not a regular file";
    else if (error == freshnamestaken)
        reason = "its fresh names " + freshname(name, 1) + " and " + freshname(name, 2) + " to " +
                 freshname(name, freshnames) + " are all taken";
    else if (error == keptnamestaken)
        reason = "the names to keep its earlier file under, " + freshname(name, 1, keptending) + " and " +
                 freshname(name, 2, keptending) + " to " + freshname(name, freshnames, keptending) +
                 ", are all taken";
    else
        reason = std::strerror(error != 0 ? error : EIO);
    std::cerr << name << ": " << reason << std::endl;
}

void reportfilenote(const std::string& text) { std::cerr << text << std::endl; }

bool openforreadingunnoted(textfile& f, const std::string& name) {
    closebeforeopening(f, name);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    // a file's size known at once, so that a large one is not copied as its text grows;
    // where that much cannot be had at once the text grows as it is read, which may stop
    // early
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        try {
            text.reserve(static_cast<size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
        }
    }
    bool ok = true;
    linewatch watch;
    char buffer[16384];
    while (!watch.stopped()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, watch.keep(buffer, static_cast<size_t>(n)));
    }
    ::close(fd);
    if (!ok) return false;
    f.contents = std::make_shared<const std::string>(std::move(text));
    f.isopen = true;
    f.writing = false;
    return true;
}

void openreadtext(textfile& f, const std::string& name, std::shared_ptr<const std::string> contents) {
    closebeforeopening(f, name);
    f.contents = std::move(contents);
    f.isopen = true;
    f.writing = false;
}

void openforwriting(textfile& f, const std::string& name) {
    closebeforeopening(f, name);
    f.fd = createoutput(name);
    f.isopen = true;
    f.writing = true;
}

void holdforwriting(textfile& f, const std::string& name) {
    closebeforeopening(f, name);
    f.isopen = true;
    f.writing = true;
    f.held = true;
}

void releasefile(textfile& f) {
    if (!f.held) return;
    std::string text = std::move(f.heldtext);
    openforwriting(f, f.name);
    // on the disk before the caller counts the file as created
    f.pending = std::move(text);
    flushfile(f);
}

void openwholeforwriting(textfile& f, const std::string& name) {
    closebeforeopening(f, name);
    checkreplaceable(name);
    f.fd = createfresh(name, f.freshname);
    f.isopen = true;
    f.writing = true;
}

void checkwholewritable(const std::string& name) {
    checkreplaceable(name);
    if (allnamestaken(name, freshending)) platformfailure(name, freshnamestaken);
}

void checkkeepable(const std::string& name) {
    // a name that holds nothing needs none: the names beside it are the user's to keep
    if (nameexists(name) && allnamestaken(name, keptending)) platformfailure(name, keptnamestaken);
}

bool placewholefile(const std::string& fresh, const std::string& name, int& error) {
    if (::rename(fresh.c_str(), name.c_str()) == 0) return true;
    error = errno;
    return false;
}

bool canplacewholefile(const std::string& name, int& error) {
    error = replaceerror(name);
    return error == 0;
}

bool keepearlierfile(const std::string& name, earlierfile& earlier, int& error) {
    earlier = earlierfile{};
    const char* const path = name.c_str();
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        if (errno == ENOENT) return true;
        error = errno;
        return false;
    }
    // a second name, never one that was taken (a link at the name is itself linked)
    int err = EEXIST;
    for (int k = 1; k <= freshnames && err == EEXIST; ++k) {
        const std::string kept = freshname(name, k, keptending);
        if (::link(path, kept.c_str()) == 0) {
            earlier.kept = kept;
            return true;
        }
        err = errno;
    }
    if (err == EEXIST) {
        error = keptnamestaken;
        return false;
    }
    // moved over an empty file made for it, so that no file there is replaced; the name is
    // free until the new file takes it
    std::string kept;
    const int fd = createbeside(name, keptending, kept, err);
    if (fd < 0) {
        error = err == EEXIST ? keptnamestaken : err;
        return false;
    }
    ::close(fd);
    if (::rename(path, kept.c_str()) != 0) {
        error = errno;
        ::unlink(kept.c_str());
        return false;
    }
    earlier.kept = kept;
    earlier.moved = true;
    return true;
}

bool restoreearlierfile(const std::string& name, const earlierfile& earlier, bool replaced, int& error) {
    // still there, under both names
    if (!replaced && !earlier.moved) return true;
    const bool ok = earlier.kept.empty() ? ::unlink(name.c_str()) == 0 || errno == ENOENT
                                         : ::rename(earlier.kept.c_str(), name.c_str()) == 0;
    if (!ok) error = errno;
    return ok;
}

bool dropearlierfile(const earlierfile& earlier, int& error) {
    if (earlier.kept.empty() || ::unlink(earlier.kept.c_str()) == 0 || errno == ENOENT) return true;
    error = errno;
    return false;
}

std::string folderof(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

bool syncfolder(const std::string& folder, int& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // a folder that the user may write in but not list cannot be synced by its users
    if (fd < 0 && errno == EACCES) return true;
    if (fd < 0) {
        error = errno;
        return false;
    }
    const bool ok = synced(fd, error);
    ::close(fd);
    return ok;
}

void dropfile(textfile& f) {
    if (!f.freshname.empty()) {
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        ::unlink(f.freshname.c_str());
    }
    forgetfile(f);
}

bool readfileline(textfile& f, std::string& line) {
    line.clear();
    const std::string& text = textof(f);
    if (!f.isopen || f.writing || f.next >= text.size()) return false;
    size_t end = text.find('\n', f.next);
    if (end == std::string::npos) end = text.size();
    f.linestart = f.next;
    line.assign(text, f.next, end - f.next);
    // a last line without its line end reads as the same line with its end
    f.next = end < text.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    refuselonglines(f, line);
    refusecontrolbytes(f, line);
    refusebyteordermark(f, line);
    return true;
}

std::string lastlineread(const textfile& f) {
    const std::string& text = textof(f);
    if (f.linestart >= text.size() || f.linestart >= f.next) return std::string();
    size_t end = text.find('\n', f.linestart);
    if (end == std::string::npos) end = text.size();
    std::string line(text, f.linestart, end - f.linestart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool atendoffile(textfile& f) {
    if (!f.isopen || f.writing) return true;
    return f.next >= textof(f).size();
}

void rewindfile(textfile& f) {
    if (!f.isopen || f.writing) return;
    f.next = 0;
}

void writefiletext(textfile& f, const std::string& text) {
    if (!f.isopen || !f.writing) return;
    // appended as it stands, not through a copy of it
    std::string& to = f.held ? f.heldtext : f.pending;
    if (hasrowmarks(text)) to += filecopy(text);
    else to += text;
    if (f.held) return;
    if (f.pending.size() >= writechunk && !writepending(f)) platformfailure(f.name, f.error);
}

void flushfile(textfile& f) {
    if (!f.isopen || !f.writing || f.held) return;
    if (!writepending(f)) platformfailure(f.name, f.error);
}

bool closetextfile(textfile& f) {
    if (f.held || !f.writing || f.fd < 0) {
        forgetfile(f);
        return true;
    }
    bool ok = writepending(f);
    // on the disk before it may replace what the name holds
    if (ok && !f.freshname.empty()) ok = synced(f.fd, f.error);
    if (::close(f.fd) != 0 && ok) {
        f.error = errno;
        ok = false;
    }
    f.fd = -1;
    if (!ok && !f.freshname.empty()) ::unlink(f.freshname.c_str());
    forgetfile(f);
    return ok;
}

bool erasefilenamed(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool filebeginswith(const std::string& name, const std::string& text) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string start(text.size(), '\0');
    size_t got = 0;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && got < start.size()) {
        const ssize_t n = ::read(fd, &start[got], start.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok && got == text.size() && start == text;
}

bool fileexists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool nameexists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

bool samefile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace zt
