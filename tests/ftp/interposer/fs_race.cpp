// Loaded into zn7ftp by the tests (LD_PRELOAD), this library plays the other
// program in the download folder at an exact moment between two calls of
// the client, without a clock. It is told what to do by the environment:
//
//   ZN7_RACE_MKDIR=NAME, ZN7_RACE_MKDIR_DO=link:TARGET | move:FOLDER
//       the moment the first folder named NAME comes to be: right after a
//       folder is made under that name, or just before a folder made under
//       another name is renamed to it. What then stands under NAME is
//       renamed to NAME.moved and a link to TARGET (or the folder FOLDER)
//       is put in its place.
//   ZN7_RACE_FINAL=NAME, ZN7_RACE_DO=ACTION
//       at the first rename or link whose new name is NAME (the client
//       putting its download in place; "*.gone" stands for any name ending
//       in ".gone"), before the call:
//         swap-part-file:TEXT   NAME.zn7part is renamed to NAME.zn7part.moved
//                               and a file holding TEXT made in its place
//         swap-part-link:TARGET the same with a link to TARGET
//         swap-final-file:TEXT  NAME is renamed to NAME.moved and a file
//                               holding TEXT made in its place
//         kill-before           the process is killed (SIGKILL)
//         kill-after            the call is made, then the process killed
//   ZN7_RACE_FAIL_UNDO=1
//       the rename after that one fails with EIO, doing nothing.
//   ZN7_RACE_NO_RENAME_FLAGS=1
//       renameat2 with flags fails with EINVAL, as on a file system
//       without such renames (such a call is no trigger).
//   ZN7_RACE_NO_TMPFILE=1
//       opening a nameless file (O_TMPFILE) fails with EOPNOTSUPP, as on a
//       file system without them.
//   ZN7_RACE_MARK=kill-before
//       the process is killed (SIGKILL) as it first sets the client's mark
//       on a file, before the call.
//   ZN7_RACE_SENT=TEXT, ZN7_RACE_SENT_DO=ACTION
//       the first time the program writes to a socket what begins with
//       TEXT (a command to the server), before the write, in a folder it
//       reads from (an upload's):
//         link:PATH=TARGET  PATH is renamed to PATH.moved and a link to
//                           TARGET put in its place
//         file:PATH=TEXT    the same with a new file holding TEXT
//         fifo:PATH         the same with a named pipe
//   ZN7_RACE_STAT=NAME, ZN7_RACE_STAT_AT=N, ZN7_RACE_STAT_DO=ACTION
//       right after the Nth fstatat (1 when not given) of a path whose last
//       element is NAME, whatever it found: ACTION as above. So an act
//       falls between the look at an entry and what the program does next
//       with it (the open that follows the look, or a second look).
//   ZN7_RACE_OPEN=NAME, ZN7_RACE_OPEN_AT=N, ZN7_RACE_OPEN_DO=ACTION
//       just before the Nth openat of a path whose last element is NAME.
//   ZN7_RACE_NO_XATTR=1
//       every extended attribute call fails with ENOTSUP, as on a file
//       system that keeps none.
//   ZN7_RACE_DATA=BYTES:kill | BYTES:cut
//       once the program has written BYTES to its data connections (every
//       socket but the one the log-on, USER or AUTH, went out on), after
//       that write: kill, the process is killed (SIGKILL); cut, the
//       connection is shut down both ways and every later write to it
//       fails as on a broken connection (ECONNRESET), the server seeing
//       the data end.
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
bool g_MkdirDone = false;
bool g_FinalDone = false;
bool g_FailNext = false;

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string lastElement(const char* path)
{
    std::string p = path ? path : "";
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

int realRename(int oldDir, const char* from, int newDir, const char* to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, oldDir, from, newDir, to, flags));
}

void makeFile(int dir, const std::string& name, const std::string& text)
{
    const int fd = ::openat(dir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

// What follows "what:" in a setting, or nothing when it is not that.
bool takes(const std::string& setting, const char* what, std::string& rest)
{
    const size_t n = std::strlen(what);
    if (setting.compare(0, n, what) != 0)
        return false;
    rest = setting.substr(n);
    return true;
}

// A folder named path has just been made (made) or is about to be renamed
// to path.
void folderComesToBe(int dir, const char* path, bool made)
{
    const std::string name = env("ZN7_RACE_MKDIR");
    if (g_MkdirDone || name.empty() || lastElement(path) != name)
        return;
    g_MkdirDone = true;
    const std::string moved = std::string(path) + ".moved", setting = env("ZN7_RACE_MKDIR_DO");
    std::string with;
    if (realRename(dir, path, dir, moved.c_str(), 0) != 0 && made)
        return;
    if (takes(setting, "link:", with))
        (void)!::symlinkat(with.c_str(), dir, path);
    else if (takes(setting, "move:", with))
        realRename(AT_FDCWD, with.c_str(), dir, path, 0);
}

// Called before each rename or link; false when the call must not be made
// (errno set).
bool beforeRenameOrLink(int dir, const char* to, bool isRename, int& killAfter)
{
    killAfter = 0;
    if (isRename && g_FailNext) {
        g_FailNext = false;
        errno = EIO;
        return false;
    }
    const std::string name = env("ZN7_RACE_FINAL"), last = lastElement(to);
    const bool matches = name.size() > 1 && name[0] == '*'
                             ? last.size() >= name.size() - 1
                                   && last.compare(last.size() - (name.size() - 1), std::string::npos, name, 1) == 0
                             : last == name;
    if (g_FinalDone || name.empty() || !matches)
        return true;
    g_FinalDone = true;
    g_FailNext = env("ZN7_RACE_FAIL_UNDO") == "1";
    // The names are taken in the folder the call names them in.
    std::string prefix = to;
    prefix.resize(prefix.size() - last.size());
    const std::string final = prefix + last, part = final + ".zn7part", setting = env("ZN7_RACE_DO");
    std::string with;
    if (takes(setting, "swap-part-file:", with)) {
        realRename(dir, part.c_str(), dir, (part + ".moved").c_str(), 0);
        makeFile(dir, part, with);
    } else if (takes(setting, "swap-part-link:", with)) {
        realRename(dir, part.c_str(), dir, (part + ".moved").c_str(), 0);
        (void)!::symlinkat(with.c_str(), dir, part.c_str());
    } else if (takes(setting, "swap-final-file:", with)) {
        realRename(dir, final.c_str(), dir, (final + ".moved").c_str(), 0);
        makeFile(dir, final, with);
    } else if (setting == "kill-before") {
        ::raise(SIGKILL);
    } else if (setting == "kill-after") {
        killAfter = 1;
    }
    return true;
}

// Another program replaces what stands at a path: it is renamed to
// PATH.moved, and a link, a file or a named pipe put in its place
// ("link:PATH=TARGET", "file:PATH=TEXT", "fifo:PATH").
void replaceEntry(const std::string& setting)
{
    std::string with;
    const bool link = takes(setting, "link:", with);
    const bool file = !link && takes(setting, "file:", with);
    const bool fifo = !link && !file && takes(setting, "fifo:", with);
    if (!link && !file && !fifo)
        return;
    std::string path = with, what;
    if (!fifo) {
        const size_t equals = with.find('=');
        if (equals == std::string::npos)
            return;
        path = with.substr(0, equals);
        what = with.substr(equals + 1);
    }
    if (realRename(AT_FDCWD, path.c_str(), AT_FDCWD, (path + ".moved").c_str(), 0) != 0)
        return;
    if (link)
        (void)!::symlink(what.c_str(), path.c_str());
    else if (file)
        makeFile(AT_FDCWD, path, what);
    else
        (void)!::mkfifo(path.c_str(), 0644);
}

bool g_SentDone = false;

// The byte counts of ZN7_RACE_DATA: the socket the log-on went out on, and
// what went on every other one.
int g_ControlFd = -1;
unsigned long long g_DataBytes = 0;
bool g_DataCut = false;

bool isSocket(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Another program replaces a file or folder of the person's the moment the
// program sends a given command: one of its calls that writes to a socket.
void beforeSend(int fd, const void* data, size_t size)
{
    // The log-on's first command, in the clear either way.
    if (g_ControlFd < 0 && size >= 5
        && (std::memcmp(data, "USER ", 5) == 0 || std::memcmp(data, "AUTH ", 5) == 0) && isSocket(fd))
        g_ControlFd = fd;
    static const std::string text = env("ZN7_RACE_SENT");
    if (g_SentDone || text.empty() || size < text.size() || std::memcmp(data, text.data(), text.size()) != 0)
        return;
    if (!isSocket(fd))
        return;
    g_SentDone = true;
    replaceEntry(env("ZN7_RACE_SENT_DO"));
}

// A write to a data connection: false (errno set) once the connection has
// been cut; a kill or a cut once the bytes written reach the bound.
bool beforeDataWrite(int fd)
{
    static const std::string setting = env("ZN7_RACE_DATA");
    if (setting.empty() || fd == g_ControlFd || g_ControlFd < 0 || !isSocket(fd))
        return true;
    if (g_DataCut) {
        errno = ECONNRESET;
        return false;
    }
    return true;
}

void afterDataWrite(int fd, ssize_t written)
{
    static const std::string setting = env("ZN7_RACE_DATA");
    if (setting.empty() || written <= 0 || fd == g_ControlFd || g_ControlFd < 0 || g_DataCut || !isSocket(fd))
        return;
    g_DataBytes += static_cast<unsigned long long>(written);
    const size_t colon = setting.find(':');
    if (colon == std::string::npos || g_DataBytes < std::strtoull(setting.c_str(), nullptr, 10))
        return;
    const std::string action = setting.substr(colon + 1);
    if (action == "kill") {
        ::raise(SIGKILL);
    } else if (action == "cut") {
        g_DataCut = true;
        ::shutdown(fd, SHUT_RDWR);
    }
}

// ZN7_RACE_STAT and ZN7_RACE_OPEN: whether this call is the one counted.
bool countedCall(const char* nameVariable, const char* atVariable, const char* path, int& seen)
{
    const std::string name = env(nameVariable);
    if (name.empty() || lastElement(path) != name)
        return false;
    const std::string at = env(atVariable);
    const int wanted = at.empty() ? 1 : std::atoi(at.c_str());
    return ++seen == wanted;
}

int renameCall(int oldDir, const char* from, int newDir, const char* to, unsigned flags)
{
    if (flags != 0 && env("ZN7_RACE_NO_RENAME_FLAGS") == "1") {
        errno = EINVAL;
        return -1;
    }
    struct stat source {};
    if (::fstatat(oldDir, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(source.st_mode))
        folderComesToBe(newDir, to, false);
    int killAfter = 0;
    if (!beforeRenameOrLink(newDir, to, true, killAfter))
        return -1;
    const int result = realRename(oldDir, from, newDir, to, flags);
    if (killAfter)
        ::raise(SIGKILL);
    return result;
}
} // namespace

extern "C" {

int mkdir(const char* path, mode_t mode)
{
    const int result = int(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
    if (result == 0)
        folderComesToBe(AT_FDCWD, path, true);
    return result;
}

int mkdirat(int dir, const char* path, mode_t mode)
{
    const int result = int(::syscall(SYS_mkdirat, dir, path, mode));
    if (result == 0)
        folderComesToBe(dir, path, true);
    return result;
}

int rename(const char* from, const char* to)
{
    return renameCall(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat(int oldDir, const char* from, int newDir, const char* to)
{
    return renameCall(oldDir, from, newDir, to, 0);
}

int renameat2(int oldDir, const char* from, int newDir, const char* to, unsigned int flags)
{
    return renameCall(oldDir, from, newDir, to, flags);
}

int linkat(int oldDir, const char* from, int newDir, const char* to, int flags)
{
    int killAfter = 0;
    if (!beforeRenameOrLink(newDir, to, false, killAfter))
        return -1;
    const int result = int(::syscall(SYS_linkat, oldDir, from, newDir, to, flags));
    if (killAfter)
        ::raise(SIGKILL);
    return result;
}

int fstatat(int dir, const char* path, struct stat* st, int flags)
{
    static int seen = 0;
    const int result = int(::syscall(SYS_newfstatat, dir, path, st, flags));
    const int error = errno;
    if (countedCall("ZN7_RACE_STAT", "ZN7_RACE_STAT_AT", path, seen))
        replaceEntry(env("ZN7_RACE_STAT_DO"));
    errno = error;
    return result;
}

int fstatat64(int dir, const char* path, struct stat64* st, int flags) __attribute__((alias("fstatat")));

int openat(int dir, const char* path, int flags, ...)
{
    static int seen = 0;
    if (countedCall("ZN7_RACE_OPEN", "ZN7_RACE_OPEN_AT", path, seen))
        replaceEntry(env("ZN7_RACE_OPEN_DO"));
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && env("ZN7_RACE_NO_TMPFILE") == "1") {
        errno = EOPNOTSUPP;
        return -1;
    }
    return int(::syscall(SYS_openat, dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

bool noXattr()
{
    static const bool none = env("ZN7_RACE_NO_XATTR") == "1";
    if (none)
        errno = ENOTSUP;
    return none;
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size)
{
    return noXattr() ? -1 : ::syscall(SYS_fgetxattr, fd, name, value, size);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size)
{
    return noXattr() ? -1 : ::syscall(SYS_getxattr, path, name, value, size);
}

ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size)
{
    return noXattr() ? -1 : ::syscall(SYS_lgetxattr, path, name, value, size);
}

int fremovexattr(int fd, const char* name)
{
    return noXattr() ? -1 : int(::syscall(SYS_fremovexattr, fd, name));
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    if (noXattr())
        return -1;
    static bool done = false;
    if (!done && std::strcmp(name, "user.zn7ftp.partial") == 0 && env("ZN7_RACE_MARK") == "kill-before") {
        done = true;
        ::raise(SIGKILL);
    }
    return int(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

ssize_t write(int fd, const void* data, size_t size)
{
    beforeSend(fd, data, size);
    if (!beforeDataWrite(fd))
        return -1;
    const ssize_t n = ::syscall(SYS_write, fd, data, size);
    afterDataWrite(fd, n);
    return n;
}

ssize_t send(int fd, const void* data, size_t size, int flags)
{
    beforeSend(fd, data, size);
    if (!beforeDataWrite(fd))
        return -1;
    const ssize_t n = ::syscall(SYS_sendto, fd, data, size, flags, nullptr, 0);
    afterDataWrite(fd, n);
    return n;
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to, socklen_t length)
{
    beforeSend(fd, data, size);
    if (!beforeDataWrite(fd))
        return -1;
    const ssize_t n = ::syscall(SYS_sendto, fd, data, size, flags, to, length);
    afterDataWrite(fd, n);
    return n;
}

} // extern "C"
