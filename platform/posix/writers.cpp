// writers.cpp - whether a process has the named file open for writing.
//
// Windows tells it by refusing to share: a file opened for reading with
// writing denied to others fails with a sharing violation while any handle
// with write access is open. Linux tells the same through a read lease: the
// kernel refuses one (EAGAIN) exactly while some process has the file open
// for writing. The lease is let go at once, so a writer that opens the file
// in that instant waits microseconds, never the kernel's lease-break time
// (one that opens with O_NONBLOCK is refused with EWOULDBLOCK instead); the
// break's signal, SIGIO, whose default kills, is ignored.
//
// Where no lease tells (another user's file without CAP_LEASE, leases
// disabled, SIGIO that cannot be ignored, a lease refused only for a
// writer this process inherited itself, no descriptor left to ask with), and on a file system changed
// unseen (NFS, SMB, FUSE), where a lease sees no writer on another
// machine, the events tell what they can: a write seen with no writer's
// close after it is a writer still there, and a file renamed onto the name
// arrived whole. Beyond that nobody can tell, and the open fails with
// ERROR_NOT_SUPPORTED: the program then waits for the file to stand still.
#include "commandline.h"
#include "handles.h"
#include "notify.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static bool Tracking;  // asked for: the events of writers are followed

// What the events have shown of the writers of the file at the name.
static enum { UNSEEN, WRITTEN, ARRIVED } Seen;

// Seen tells of what is at the name now: an entry event for the name, or
// an overflow, came since the file's watch last followed it.
static bool Current;

// The watch of the file that an entry event took from the name: its
// writers' events are no longer the named file's, until the watch follows.
static int Replaced = -1;

// Whether a lease can tell of any local file's writers: the program may
// take one on another user's file (CAP_LEASE, which root has), and leases
// are enabled. A call the kernel refuses says no.
static bool LeasesTellAll;

static bool MayLeaseAnyFile(void)
{
	struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	struct __user_cap_data_struct caps[2] = {};
	if (syscall(SYS_capget, &header, caps) != 0 || !(caps[CAP_LEASE / 32].effective & (1u << (CAP_LEASE % 32))))
		return false;
	char enabled = '1';
	const int fd = open("/proc/sys/fs/leases-enable", O_RDONLY | O_CLOEXEC);
	if (fd >= 0 && read(fd, &enabled, 1) != 1)
		enabled = '1';
	if (fd >= 0)
		close(fd);
	return enabled != '0';
}

void TrackWriters(void)
{
	Tracking = true;
	LeasesTellAll = MayLeaseAnyFile();
	FindOwnWriters();
}

uint32_t WriterEvents(void)
{
	return Tracking ? IN_MODIFY | IN_CLOSE_WRITE : 0;
}

// A file created at the name is written before its own watch can be set;
// where no lease will tell of its writer, the directory must report those
// first writes, and the closes, of every file while the name has no watch.
uint32_t FirstWriterEvents(const Notification *n)
{
	return !LeasesTellAll || n->remote ? WriterEvents() : 0;
}

// A close says nothing of other writers, and a file created at the name or
// a deletion nothing of any: none of them is evidence that nobody writes.
// The entry events are queued in order with the writes, so each tells of
// the file at the name from then on. After an overflow nothing is known
// of what came meanwhile: a write seen before it still holds, and a file
// that arrived whole may have been written since.
void NoteWriter(const Notification *n, const struct inotify_event *ev)
{
	if (!Tracking || (ev->wd >= 0 && ev->wd == Replaced))
		return;
	if (ev->mask & IN_Q_OVERFLOW) {
		Current = true;
		if (Seen == ARRIVED)
			Seen = UNSEEN;
		return;
	}
	if (ev->mask & ENTRY_EVENTS) {
		Replaced = n->fileWatch;
		Current = true;
	}
	if (ev->mask & IN_MOVED_TO)
		Seen = ARRIVED;
	else if (ev->mask & IN_MODIFY)
		Seen = WRITTEN;
	else if (ev->mask & (IN_CLOSE_WRITE | ENTRY_EVENTS))
		Seen = UNSEEN;
}

// The file's watch now follows what the name leads to. Where it moved to
// another file with no entry event for the name (a mount, a link on the
// way re-pointed), what was seen written was the one before.
void NoteFollowed(bool moved)
{
	if (moved && !Current && Seen == WRITTEN)
		Seen = UNSEEN;
	Current = false;
	Replaced = -1;
}

// Another file's close reaches the directory's watch only because the
// tracking asked for closes there, and so does its write where the
// directory reports no writes of its own (no IN_ATTRIB with them).
bool PassesOver(const Notification *n, const struct inotify_event *ev)
{
	if (!Tracking)
		return false;
	const char *last = NamedLast();
	if (ev->len > 0 && last != nullptr && strcmp(ev->name, last) == 0) {
		NoteWriter(n, ev);
		return false;
	}
	return (ev->mask & IN_CLOSE_WRITE) != 0 || ((ev->mask & IN_MODIFY) != 0 && !(n->dirMask & IN_ATTRIB));
}

enum Lease { GRANTED, WRITER_THERE, NO_LEASE };

// Asks the kernel for a read lease and lets it go at once. A lease whose
// break could kill the program is not asked for.
static Lease AskLease(int fd)
{
	static bool ignored;
	if (!ignored)
		ignored = signal(SIGIO, SIG_IGN) != SIG_ERR;
	if (!ignored)
		return NO_LEASE;
	if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
		fcntl(fd, F_SETLEASE, F_UNLCK);
		return GRANTED;
	}
	return errno == EAGAIN && !WritesItself(fd) ? WRITER_THERE : NO_LEASE;
}

// What the lease, and where it cannot tell the events, say of the file's
// writers, as the error of an open with writing denied; NO_ERROR where
// nobody writes it. A file looked at without a descriptor has no lease.
static DWORD Writers(int fd, const char *path)
{
	const Lease lease = fd == LOOKED_AT ? NO_LEASE : AskLease(fd);
	if (lease == WRITER_THERE)
		return ERROR_SHARING_VIOLATION;
	if (lease == GRANTED && !IsRemote(path))
		return NO_ERROR;
	if (Seen == ARRIVED)
		return NO_ERROR;
	if (Seen == WRITTEN && lease == NO_LEASE)
		return ERROR_SHARING_VIOLATION;
	return ERROR_NOT_SUPPORTED;
}

// A lease's holder that refuses the open writes the file.
HANDLE OpenWithoutWriters(const char *path)
{
	struct stat st;
	const int fd = OpenLook(path, &st);
	if (fd == HFILE_ERROR)
		return INVALID_HANDLE_VALUE;
	const DWORD error = Writers(fd, path);
	if (error == NO_ERROR)
		return HandleOf(fd);
	SetLastError(error);
	if (fd != LOOKED_AT)
		close(fd);
	return INVALID_HANDLE_VALUE;
}
