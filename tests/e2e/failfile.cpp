// Preloaded into a run by every_output.sh: lists the files the run opens for writing, and
// makes one of them fail as a full disk or a failing device would.
//   ZT_WRITTEN=<path>   each file opened for writing is appended there by its base name
//                       ("opened <name>"), and again when it is first written ("wrote <name>")
//   ZT_FAIL=<name>      the file of that base name, or one written under a fresh name
//                       beside it (<name>.<anything>) to be renamed there, fails ...
//   ZT_HOW=write        ... at every write, with ENOSPC
//   ZT_HOW=close        ... at its closing, with EIO (after the descriptor is closed, as
//                       a network file system reports a lost write)
//   ZT_HOW=sync         ... when it is synced to the disk, with EIO
//   ZT_HOW=partial      ... once ZT_AFTER bytes of it are written, with ENOSPC
//   ZT_HOW=signal       ... by a SIGTERM to the run once ZT_AFTER bytes of it are written
// When the failure is injected, "failed <name>" is appended to ZT_WRITTEN. The console,
// pipes and files opened for reading are never touched.
//   ZT_RENAME=<from>:<to>[,<from>:<to>...]   each renaming whose base names match one of
//                       these pairs of patterns (as the shell matches names) fails ...
//   ZT_LINK=<from>:<to>[,...]  ... and each hard link, ...
//   ZT_UNLINK=<name>[,...]     ... and each removal of a name, ...
//   ZT_ERRNO=<name>     ... with this error: EIO (by default), EXDEV, EPERM, ENOSPC, EROFS,
//                       EINVAL or EACCES, or none: the call is made as it comes,
// and "failed rename <from> <to>" (or link, unlink) is appended to ZT_WRITTEN.
//   ZT_FOLDERSYNC=<name>  every sync of a folder to the disk fails with this error (EIO for
//                       any other value), with EACCES at the folder's opening, or with none
//                       is made as it comes; "failed folder sync" is appended to ZT_WRITTEN.
//   ZT_SIGNAL=<number>  the signal of this number is sent to the run, by another process,
//                       just before each such failure (renaming, link, removal, folder sync).
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int maxfd = 1024;
bool failing[maxfd];
// the descriptor is a folder's
bool folder[maxfd];
// the bytes written to each failing file so far
size_t written[maxfd];
// the base name of each file open for writing, until it is first written
char unwritten[maxfd][256];

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void append(const char* what, const char* name)
{
    const char* const path = std::getenv("ZT_WRITTEN");
    if (path == nullptr) return;
    const int saved = errno;
    static auto realopen = next<int (*)(const char*, int, ...)>("open");
    static auto realclose = next<int (*)(int)>("close");
    const int fd = realopen(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char line[512];
        const int n = std::snprintf(line, sizeof line, "%s %s\n", what, name);
        const ssize_t written = n > 0 ? ::write(fd, line, static_cast<size_t>(n)) : 0;
        (void)written;
        realclose(fd);
    }
    errno = saved;
}

const char* basename(const char* path)
{
    const char* const slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The error of that name; 0 for "none".
int errnonamed(const char* name)
{
    static const struct {
        const char* name;
        int value;
    } known[] = {{"EXDEV", EXDEV},   {"EPERM", EPERM},   {"ENOSPC", ENOSPC}, {"EROFS", EROFS},
                 {"EINVAL", EINVAL}, {"EACCES", EACCES}, {"none", 0}};
    for (const auto& k : known)
        if (name != nullptr && std::strcmp(name, k.name) == 0) return k.value;
    return EIO;
}

// ZT_SIGNAL, sent as another program sends it (a fault signal that the run sends itself is
// a fault of its own); it waits for the run's own hold, or ends the run before the call.
void signalfromanother()
{
    const char* const number = std::getenv("ZT_SIGNAL");
    if (number == nullptr) return;
    const int saved = errno;
    const pid_t run = getpid();
    const pid_t child = fork();
    if (child == 0) {
        kill(run, std::atoi(number));
        _exit(0);
    }
    if (child > 0) waitpid(child, nullptr, 0);
    errno = saved;
}

int opened(int fd, const char* path, int flags)
{
    const char* const foldersync = std::getenv("ZT_FOLDERSYNC");
    if (fd >= 0 && (flags & O_DIRECTORY) != 0 && foldersync != nullptr && errnonamed(foldersync) == EACCES) {
        static auto realclose = next<int (*)(int)>("close");
        realclose(fd);
        append("failed", "folder sync");
        signalfromanother();
        errno = EACCES;
        return -1;
    }
    if (fd < 0 || fd >= maxfd) return fd;
    failing[fd] = false;
    written[fd] = 0;
    unwritten[fd][0] = '\0';
    folder[fd] = (flags & O_DIRECTORY) != 0;
    if ((flags & O_ACCMODE) == O_RDONLY) return fd;
    const char* const name = basename(path);
    append("opened", name);
    std::snprintf(unwritten[fd], sizeof unwritten[fd], "%s", name);
    const char* const target = std::getenv("ZT_FAIL");
    const size_t n = target != nullptr ? std::strlen(target) : 0;
    failing[fd] = n > 0 && std::strncmp(target, name, n) == 0 && (name[n] == '\0' || name[n] == '.');
    return fd;
}

bool how(const char* what)
{
    const char* const h = std::getenv("ZT_HOW");
    return h != nullptr && std::strcmp(h, what) == 0;
}

size_t after()
{
    const char* const a = std::getenv("ZT_AFTER");
    return a != nullptr ? std::strtoul(a, nullptr, 10) : 0;
}

mode_t modeof(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// The pair of names matches one of the list's "<from>:<to>" (or "<from>") patterns.
bool listed(const char* list, const char* from, const char* to)
{
    if (list == nullptr) return false;
    const char* entry = list;
    while (*entry != '\0') {
        const char* const end = std::strchr(entry, ',') != nullptr ? std::strchr(entry, ',') : entry + std::strlen(entry);
        char pattern[512];
        std::snprintf(pattern, sizeof pattern, "%.*s", static_cast<int>(end - entry), entry);
        // "<from>" alone: whatever the other name
        char* const colon = std::strchr(pattern, ':');
        if (colon != nullptr) *colon = '\0';
        if (fnmatch(pattern, from, 0) == 0 && (colon == nullptr || fnmatch(colon + 1, to, 0) == 0)) return true;
        entry = *end == ',' ? end + 1 : end;
    }
    return false;
}

// Whether the renaming, hard link or removal of these paths is to fail (errno is then
// set); a removal is matched as a pair of the name and nothing.
bool failsbetween(const char* what, const char* variable, const char* from, const char* to)
{
    if (!listed(std::getenv(variable), basename(from), basename(to))) return false;
    char line[600];
    std::snprintf(line, sizeof line, "%s %s %s", what, basename(from), basename(to));
    append("failed", line);
    signalfromanother();
    errno = errnonamed(std::getenv("ZT_ERRNO"));
    return errno != 0;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    static auto real = next<int (*)(const char*, const char*)>("rename");
    return failsbetween("rename", "ZT_RENAME", from, to) ? -1 : real(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to)
{
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return failsbetween("rename", "ZT_RENAME", from, to) ? -1 : real(fromdir, from, todir, to);
}

int link(const char* from, const char* to)
{
    static auto real = next<int (*)(const char*, const char*)>("link");
    return failsbetween("link", "ZT_LINK", from, to) ? -1 : real(from, to);
}

int linkat(int fromdir, const char* from, int todir, const char* to, int flags)
{
    static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return failsbetween("link", "ZT_LINK", from, to) ? -1 : real(fromdir, from, todir, to, flags);
}

int unlink(const char* name)
{
    static auto real = next<int (*)(const char*)>("unlink");
    return failsbetween("unlink", "ZT_UNLINK", name, "") ? -1 : real(name);
}

int open(const char* path, int flags, ...)
{
    static auto real = next<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeof(flags, args);
    va_end(args);
    return opened(real(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...)
{
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeof(flags, args);
    va_end(args);
    return opened(real(path, flags, mode), path, flags);
}

int openat(int dir, const char* path, int flags, ...)
{
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeof(flags, args);
    va_end(args);
    return opened(real(dir, path, flags, mode), path, flags);
}

// the spellings of an optimised build with _FORTIFY_SOURCE
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }
int __openat_2(int dir, const char* path, int flags) { return openat(dir, path, flags); }

ssize_t write(int fd, const void* text, size_t n)
{
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd >= 0 && fd < maxfd && unwritten[fd][0] != '\0') {
        append("wrote", unwritten[fd]);
        unwritten[fd][0] = '\0';
    }
    if (fd < 0 || fd >= maxfd || !failing[fd]) return real(fd, text, n);
    if (how("write")) {
        append("failed", std::getenv("ZT_FAIL"));
        errno = ENOSPC;
        return -1;
    }
    if (!how("partial") && !how("signal")) return real(fd, text, n);
    // the bytes before the failure reach the file
    const size_t room = written[fd] < after() ? after() - written[fd] : 0;
    if (room > 0) {
        const ssize_t done = real(fd, text, n < room ? n : room);
        if (done > 0) written[fd] += static_cast<size_t>(done);
        return done;
    }
    append("failed", std::getenv("ZT_FAIL"));
    if (how("signal")) {
        failing[fd] = false;
        kill(getpid(), SIGTERM);
        return real(fd, text, n);
    }
    errno = ENOSPC;
    return -1;
}

int fsync(int fd)
{
    static auto real = next<int (*)(int)>("fsync");
    const char* const foldersync = std::getenv("ZT_FOLDERSYNC");
    if (fd >= 0 && fd < maxfd && folder[fd] && foldersync != nullptr) {
        append("failed", "folder sync");
        signalfromanother();
        errno = errnonamed(foldersync);
        if (errno == 0) return real(fd);
        return -1;
    }
    if (fd < 0 || fd >= maxfd || !failing[fd] || !how("sync")) return real(fd);
    append("failed", std::getenv("ZT_FAIL"));
    errno = EIO;
    return -1;
}

int close(int fd)
{
    static auto real = next<int (*)(int)>("close");
    const bool fail = fd >= 0 && fd < maxfd && failing[fd] && how("close");
    if (fd >= 0 && fd < maxfd) {
        failing[fd] = false;
        folder[fd] = false;
        written[fd] = 0;
        unwritten[fd][0] = '\0';
    }
    const int result = real(fd);
    if (fail && result == 0) {
        append("failed", std::getenv("ZT_FAIL"));
        errno = EIO;
        return -1;
    }
    return result;
}
}
