// file.cpp - _lopen, GetFileTime, GetFileSize and _lclose over POSIX.
//
// A stamp read must never block and must leave no trace, so only regular
// files are opened: a FIFO, device or socket at the name, or a directory,
// fails to open just as a file that is absent or unreadable does.
//
// The program's own lack of descriptors is not the file's state: where no
// descriptor is left to open it with, the stamp is read from the look by
// name that precedes the open.
#include "commandline.h"
#include "handles.h"
#include "notify.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static DWORD LastError;

// The look _lopen takes at the file it opened serves the time and size
// queries that follow at once, so a stamp costs one fstat, not three.
static struct {
	int fd = -1;
	struct stat st;
} Opened;

bool Status(int fd, struct stat *st)
{
	if (fd == Opened.fd) {
		*st = Opened.st;
		return true;
	}
	return fstat(fd, st) == 0;
}

// A file system that keeps what its server said for a while (FUSE, NFS,
// SMB) is asked afresh, so that the stamp is the file's and not the
// cache's; on others the flag costs nothing. Where statx is refused, fstat.
bool LookAt(int fd, struct stat *st)
{
	struct statx sx;
	if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0)
		return fstat(fd, st) == 0;
	st->st_mode = sx.stx_mode;
	st->st_size = static_cast<off_t>(sx.stx_size);
	st->st_mtim.tv_sec = sx.stx_mtime.tv_sec;
	st->st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
	return true;
}

// Only a name that leads nowhere is an absent file; any other refusal
// (access, a filter, an I/O error) says nothing of the file.
DWORD ErrorOf(int error)
{
	if (error == ENOENT || error == ENAMETOOLONG)
		return ERROR_FILE_NOT_FOUND;
	if (error == ENOTDIR || error == ELOOP)
		return ERROR_PATH_NOT_FOUND;
	return error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED;
}

// Opens the regular file name in the directory dir, or says why not in
// LastError: anything else at the name is no file. A lease's holder may
// refuse the open for a moment, as a Windows process refuses to share: the
// file is held, not absent. Under a descriptor limit the reserve's
// descriptor is given up for it.
static int OpenRegular(int dir, const char *name, struct stat *st)
{
	LastError = ERROR_FILE_NOT_FOUND;
	if (fstatat(dir, name, st, 0) != 0) {
		LastError = ErrorOf(errno);
		return HFILE_ERROR;
	}
	if (!S_ISREG(st->st_mode))
		return HFILE_ERROR;
	const int how = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
	int fd = openat(dir, name, how);
	if (fd < 0 && (errno == EMFILE || errno == ENFILE) && GiveUpReserve())
		fd = openat(dir, name, how);
	if (fd < 0 && (errno == EMFILE || errno == ENFILE) && faccessat(dir, name, R_OK, AT_EACCESS) == 0)
		return LOOKED_AT;
	if (fd < 0) {
		LastError = ErrorOf(errno);
		return HFILE_ERROR;
	}
	// The name may have been replaced between the two looks.
	if (!LookAt(fd, st) || !S_ISREG(st->st_mode)) {
		close(fd);
		return HFILE_ERROR;
	}
	return fd;
}

static int Refuse(DWORD error)
{
	LastError = error;
	return HFILE_ERROR;
}

// Once the path leads elsewhere than to the watched directory, the look
// counts for nothing, and the handle is lost.
static int Lost(Notification *n)
{
	n->phase = LOST;
	return Refuse(ERROR_FILE_NOT_FOUND);
}

// What the last look by the path found.
static struct {
	bool made;
	struct stat st;
} ByPath;

static bool SameFile(const struct stat *a, const struct stat *b)
{
	return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
	       a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec;
}

// Where no descriptor of the directory can be had (a filter refuses it), the
// look goes by the path, checked after. A check before and after cannot see
// the directory exchanged to and fro in between, so a file found there
// counts only once a second look, a moment later, finds it the same; till
// then it is refused for a moment, and looked at again.
static int OpenByPath(Notification *n, const char *path, struct stat *st)
{
	const int fd = OpenRegular(AT_FDCWD, path, st);
	const bool found = fd != HFILE_ERROR;
	const bool confirmed = found && ByPath.made && SameFile(&ByPath.st, st);
	ByPath.made = found;
	ByPath.st = *st;
	const bool there = StillThere(n);
	if (there && (confirmed || !found))
		return fd;
	if (fd >= 0 && fd != LOOKED_AT)
		close(fd);
	return there ? Refuse(ERROR_SHARING_VIOLATION) : Lost(n);
}

// The named file is opened through its directory as the watch has it (or,
// before the watch, as the first look found it), so that no rename of a
// directory on the way, to and fro, can hand the look another directory's
// file. Any other path is opened as it is.
int OpenLook(const char *path, struct stat *st)
{
	const char *named = NamedFile();
	if (named == nullptr || strcmp(path, named) != 0)
		return OpenRegular(AT_FDCWD, path, st);
	Notification *n = WatchOf();
	if (n != nullptr && n->phase == LOST)
		return Lost(n);
	const int dir = n == nullptr ? OpenNamed() : OpenWatched(n);
	if (dir == DIRECTORY_LOST && n != nullptr)
		return Lost(n);
	if (dir == DIRECTORY_LOST || dir == DIRECTORY_REFUSED)
		return Refuse(ERROR_ACCESS_DENIED);
	int fd;
	if (dir != AT_FDCWD)
		fd = OpenRegular(dir, NamedLast(), st);
	else
		fd = n == nullptr ? OpenRegular(AT_FDCWD, path, st) : OpenByPath(n, path, st);
	CloseLooked(dir);
	if (n != nullptr)
		NoteRefused(n, fd == HFILE_ERROR && LastError == ERROR_SHARING_VIOLATION);
	return fd;
}

extern "C" HFILE WINAPI _lopen(LPCSTR path, int)
{
	struct stat st;
	const int fd = OpenLook(path, &st);
	if (fd != HFILE_ERROR) {
		Opened.fd = fd;
		Opened.st = st;
	}
	return fd;
}

// A look that reads the file as well goes the same way as one at its stamp.
HANDLE OpenForReading(const char *path)
{
	const int fd = _lopen(path, OF_READ);
	return fd == HFILE_ERROR ? INVALID_HANDLE_VALUE : HandleOf(fd);
}

void ForgetOpened(int fd)
{
	if (fd == Opened.fd)
		Opened.fd = -1;
}

extern "C" HFILE WINAPI _lclose(HFILE file)
{
	ForgetOpened(file);
	if (file == LOOKED_AT)
		return 0;
	return close(file) == 0 ? 0 : HFILE_ERROR;
}

// Linux keeps nanoseconds; the time is held as nanoseconds since 1970 so
// that no change of the time is lost. The program compares times only for
// equality, so the epoch does not matter to it.
extern "C" BOOL WINAPI GetFileTime(HANDLE file, FILETIME *, FILETIME *, FILETIME *write)
{
	struct stat st;
	if (!Status(DescriptorOf(file), &st))
		return FALSE;
	const ULONGLONG ns = static_cast<ULONGLONG>(st.st_mtim.tv_sec) * 1000000000u +
	                     static_cast<ULONGLONG>(st.st_mtim.tv_nsec);
	write->dwLowDateTime = static_cast<DWORD>(ns);
	write->dwHighDateTime = static_cast<DWORD>(ns >> 32);
	return TRUE;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE file, DWORD *high)
{
	struct stat st;
	if (!Status(DescriptorOf(file), &st)) {
		LastError = static_cast<DWORD>(errno);
		return INVALID_FILE_SIZE;
	}
	const ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
	if (high != nullptr)
		*high = static_cast<DWORD>(size >> 32);
	LastError = NO_ERROR;
	return static_cast<DWORD>(size);
}

extern "C" DWORD WINAPI GetLastError(void)
{
	return LastError;
}

extern "C" void WINAPI SetLastError(DWORD error)
{
	LastError = error;
}
