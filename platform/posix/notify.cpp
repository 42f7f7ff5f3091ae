// notify.cpp - the change notification calls over one inotify instance.
//
// One inotify instance stands for one notification handle. It watches the
// directory and its parent, which tell the directory's fate (directory.cpp),
// and the named file itself, wherever its name leads (follow.cpp). Where
// events may not tell of every change, a wait also ends after a period, and
// the caller looks again (looks.cpp).
//
// The kernel queues events, so a change made after a wait returned and
// before the next wait is not lost: the next read returns at once. A wait
// blocks in poll(2), with a time-out only where the looks need one.
#include "commandline.h"
#include "handoff.h"
#include "notify.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

// The program holds one handle; a few more serve callers that open several.
// Only the slots handed out so far are gone through: each is a few pages,
// which a program with one handle never touches.
static Notification Slots[8];
static int SlotsUsed;

// Not on the stack: the program runs under small stack limits too.
alignas(struct inotify_event) static char Events[16384];

static const uint32_t SELF_EVENTS = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

static Notification *FreeSlot()
{
	for (int i = 0; i < SlotsUsed; i++)
		if (Slots[i].phase == FREE)
			return &Slots[i];
	return SlotsUsed < static_cast<int>(sizeof Slots / sizeof Slots[0]) ? &Slots[SlotsUsed++] : nullptr;
}

// The file's watch first, so that the directory's is added once, with the
// mask it keeps.
static bool SetUp(Notification *n)
{
	n->fileWatch = -1;
	n->hopCount = 0;
	n->unarmed = false;
	n->name = NAME_FOLLOWED;
	n->dirMask = DirectoryEvents(n, WatchFile(n));
	n->dirWatch = inotify_add_watch(n->fd, n->path, n->dirMask);
	if (n->dirWatch < 0)
		return false;
	// A file created between the name's lookup and the directory's watch
	// raised no event: the name is followed again now that the watch stands.
	n->name = NAME_MAY_MOVE;
	FollowName(n);
	n->name = NAME_FOLLOWED;
	WatchParent(n);
	// Replaced while the watches were being set up, or already deleted:
	// the watch may be on another directory than the path leads to.
	if (StillThere(n))
		return true;
	errno = ESTALE;
	return false;
}

bool Connect(Notification *n)
{
	// The instance goes before the descriptor kept for the looks.
	n->fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	if (n->fd < 0 && Starved(errno) && GiveUpReserve())
		n->fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	if (n->fd < 0)
		return false;
	if (SetUp(n))
		return true;
	const int error = errno;
	close(n->fd);
	n->fd = -1;
	errno = error;
	return false;
}

extern "C" HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR directory, BOOL, DWORD filter)
{
	// Opened before the directory is named, so that no mount from then on
	// goes unseen.
	MountTable();
	Notification *n = FreeSlot();
	if (n == nullptr || !NameDirectory(n, directory))
		return INVALID_HANDLE_VALUE;
	n->filter = filter;
	n->remote = IsRemote(n->path);
	n->named = IsNamedDirectory(directory);
	n->refused = false;
	n->lookDue = -1;
	n->entries = 0;
	if (!Connect(n) && !(Starved(errno) && Watchable(n)))
		return INVALID_HANDLE_VALUE;
	n->phase = WATCHING;
	PrepareHandOff();
	return n;
}

// Whether an event tells of a change of the file or in the directory, and
// whether it asks for a look at the directory's fate. An event that says
// the name may now lead to another file marks the file's watch to follow.
static bool Signals(Notification *n, const struct inotify_event *ev, bool *look)
{
	if (ev->mask & IN_Q_OVERFLOW) {
		NoteWriter(n, ev);
		*look = true;
		n->name = NAME_MAY_MOVE;
		return true;
	}
	// A hop's directory may be the parent's, or the directory itself.
	const bool hop = HopChanged(n, ev);
	if (hop)
		n->name = NAME_MAY_MOVE;
	if (ev->wd == n->parentWatch) {
		if (ParentAsksLook(n, ev))
			*look = true;
		return hop;
	}
	if (ev->wd == n->fileWatch) {
		NoteWriter(n, ev);
		if (!(ev->mask & (IN_MODIFY | IN_CLOSE_WRITE)))
			n->name = NAME_MAY_MOVE;
		return true;
	}
	if (ev->wd != n->dirWatch)
		return hop;  // a hop's directory, or a file's watch let go of
	// Moved, the directory has left the path, even where it is moved back
	// before the look: meanwhile the path led to another directory, whose
	// changes went unseen.
	if (ev->mask & (IN_IGNORED | IN_MOVE_SELF))
		n->phase = LOST;
	// Its own permissions changed: the name may now be searched, or not.
	if ((ev->mask & IN_ATTRIB) && ev->len == 0)
		n->name = NAME_MAY_MOVE;
	if (ev->mask & SELF_EVENTS) {
		*look = true;
		return (ev->mask & IN_IGNORED) != 0;
	}
	if (ev->mask & ENTRY_EVENTS)
		n->name = NAME_MAY_MOVE;
	if ((ev->mask & ENTRY_EVENTS) && ev->len > 0 && n->named && strcmp(ev->name, NamedLast()) == 0)
		n->entries++;
	return !PassesOver(n, ev);
}

// Takes in what is queued and returns once something in the directory has
// changed, the file has, the directory is lost, the mount table has
// changed, or a look is due. Events for other entries of the parent are
// passed over here and never wake the caller.
extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
	Notification *n = static_cast<Notification *>(object);
	const long long bound = milliseconds == INFINITE ? -1 : NowMs() + milliseconds;
	if (n->name == NAME_MOVED && n->phase != LOST) {
		n->name = NAME_FOLLOWED;
		return WAIT_OBJECT_0;
	}
	while (n->phase != LOST) {
		const int period = Period(n);
		if (period < 0)
			n->lookDue = -1;
		else if (n->lookDue < 0)
			n->lookDue = NowMs() + period;
		const int ready = Ready(n->fd, Until(Sooner(bound, n->lookDue)));
		if (ready == NO_SLEEP)
			return WAIT_FAILED;
		if (ready == 0) {
			const long long now = NowMs();
			if (n->lookDue >= 0 && now >= n->lookDue) {
				LookAgain(n);
				return WAIT_OBJECT_0;
			}
			if (bound >= 0 && now >= bound)
				return WAIT_TIMEOUT;
			continue;  // broken off by a signal
		}
		if (ready & READY_MOUNTS) {
			n->name = NAME_MAY_MOVE;
			if (!StillThere(n))
				n->phase = LOST;
			return WAIT_OBJECT_0;
		}
		const ssize_t got = read(n->fd, Events, sizeof Events);
		if (got < 0 && (errno == EINTR || errno == EAGAIN))
			continue;
		if (got <= 0)
			return WAIT_FAILED;
		bool signalled = false, look = false;
		for (const char *p = Events; p < Events + got;) {
			const struct inotify_event *ev = reinterpret_cast<const struct inotify_event *>(p);
			signalled = Signals(n, ev, &look) || signalled;
			p += sizeof *ev + ev->len;
		}
		if (look && n->phase != LOST && !StillThere(n))
			n->phase = LOST;
		if (signalled || n->phase == LOST)
			return WAIT_OBJECT_0;
	}
	return WAIT_FAILED;
}

Notification *WatchOf(void)
{
	for (int i = 0; i < SlotsUsed; i++)
		if (Slots[i].phase != FREE && Slots[i].named)
			return &Slots[i];
	return nullptr;
}

extern "C" BOOL WINAPI FindNextChangeNotification(HANDLE notification)
{
	Notification *n = static_cast<Notification *>(notification);
	FollowName(n);
	return n->phase != LOST;
}

extern "C" BOOL WINAPI FindCloseChangeNotification(HANDLE notification)
{
	Notification *n = static_cast<Notification *>(notification);
	const bool ok = n->fd < 0 || close(n->fd) == 0;
	n->phase = FREE;
	return ok;
}

// The watches go first: that lets the directories go at once, and the
// kernel then has no marks left to free one by one when the instances are
// finally torn down.
void HandOffNotifications(void)
{
	int fds[sizeof Slots / sizeof Slots[0]];
	int count = 0;
	if (!HandOffReady())
		return;
	for (int i = 0; i < SlotsUsed; i++) {
		const Notification &n = Slots[i];
		if (n.phase == FREE || n.fd < 0)
			continue;
		inotify_rm_watch(n.fd, n.dirWatch);
		if (n.parentWatch >= 0)
			inotify_rm_watch(n.fd, n.parentWatch);
		if (n.fileWatch >= 0)
			inotify_rm_watch(n.fd, n.fileWatch);
		for (int h = 0; h < n.hopCount; h++)
			inotify_rm_watch(n.fd, n.hops[h].wd);
		fds[count++] = n.fd;
	}
	if (count > 0)
		HandOffDescriptors(fds, count);
}
