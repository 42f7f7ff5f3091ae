// directory.cpp - the watched directory's fate, told by its and its parent's watch.
//
// The kernel tells a directory's watch nothing when the directory is
// deleted while still in use (as the working directory of this or another
// process), renamed away or replaced, or when a symbolic link on the way to
// it is re-pointed. So the parent is watched for the directory's own entry
// as well, and each event for that entry, and each of the directory's own
// delete, move and unmount events, is followed by a look at whether the
// path still leads to the same, living directory; when it does not, the
// handle is lost, and fails from then on. A look at the file goes through
// the directory as its path leads to it at that moment, opened and checked
// in one step.
#include "commandline.h"
#include "notify.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Sets n->path to the working directory's path joined with the relative
// directory; says whether that leads to the directory itself.
static bool FromWorkingDirectory(Notification *n, const char *directory)
{
	struct stat st;
	if (getcwd(n->path, sizeof n->path) == nullptr)
		return false;
	size_t used = strlen(n->path);
	if (strcmp(directory, ".") != 0) {
		const size_t length = strlen(directory);
		if (used + 1 + length >= sizeof n->path)
			return false;
		if (n->path[used - 1] != '/')
			n->path[used++] = '/';
		memcpy(n->path + used, directory, length + 1);
	}
	return stat(n->path, &st) == 0 && st.st_dev == n->dev && st.st_ino == n->ino;
}

// The named file's directory as the first look at the file found it,
// before any watch: the watch must be on that directory, or the baseline
// and the later looks would be of two directories' files.
static struct {
	bool known;
	dev_t dev;
	ino_t ino;
} First;

static bool IsFirst(const struct stat *st)
{
	return !First.known || (st->st_dev == First.dev && st->st_ino == First.ino);
}

// A relative directory is named from the working directory's path, so that
// a mount over the working directory, or its file system unmounted, takes
// it away as it would an absolute name: the working directory itself stays
// the directory it was. Where that path is too long, or leads elsewhere
// (through a directory this user may not search), the name stays as given.
bool NameDirectory(Notification *n, const char *directory)
{
	struct stat given;
	const size_t length = strlen(directory);
	if (length >= sizeof n->path || stat(directory, &given) != 0)
		return false;
	if (IsNamedDirectory(directory) && !IsFirst(&given)) {
		errno = ESTALE;
		return false;
	}
	n->dev = given.st_dev;
	n->ino = given.st_ino;
	if (directory[0] != '/' && FromWorkingDirectory(n, directory))
		return true;
	memcpy(n->path, directory, length + 1);
	return true;
}

// The directory reports its entries created, removed and renamed, and
// where asked (allWrites) writes to its files, with the closes the
// writers' tracking asks for. Where the named file has no watch of its
// own, also the first writes to a file created at the name, where the
// tracking needs them. Otherwise the writes and closes of other files
// never reach the program.
uint32_t DirectoryEvents(const Notification *n, bool allWrites)
{
	uint32_t mask = IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF;
	if (n->filter & FILE_NOTIFY_CHANGE_FILE_NAME)
		mask |= ENTRY_EVENTS;
	if (!(n->filter & FILE_NOTIFY_CHANGE_LAST_WRITE))
		return mask;
	if (allWrites)
		return mask | IN_MODIFY | IN_ATTRIB | WriterEvents();
	return n->fileWatch < 0 ? mask | FirstWriterEvents(n) : mask;
}

// Whether the path still leads to the directory first watched, and that
// directory still lives: "." leads to a deleted working directory too.
bool StillThere(const Notification *n)
{
	struct stat st;
	return stat(n->path, &st) == 0 && st.st_dev == n->dev && st.st_ino == n->ino && st.st_nlink > 0;
}

// Opens the directory at path to look through; under a descriptor limit
// with the reserve's descriptor.
static int OpenPath(const char *path)
{
	const int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !GiveUpReserve())
		return fd;
	return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The directory as its path now leads to it, for a look through it: a
// descriptor, which goes on naming that directory whatever becomes of the
// path, where it is the directory (dev, ino); where *known is false, the
// directory found is taken to be it. A call the kernel refuses (a filter,
// an old kernel) sends the look by the path.
static int OpenAs(const char *path, bool *known, dev_t *dev, ino_t *ino)
{
	struct stat st;
	const int fd = OpenPath(path);
	if (fd < 0) {
		const int error = errno;
		KeepReserve();
		if (error == EACCES)
			return DIRECTORY_REFUSED;
		return error == ENOENT || error == ENOTDIR || error == ELOOP ? DIRECTORY_LOST : AT_FDCWD;
	}
	const bool asked = fstat(fd, &st) == 0;
	if (asked && !*known) {
		*known = true;
		*dev = st.st_dev;
		*ino = st.st_ino;
	}
	if (asked && st.st_dev == *dev && st.st_ino == *ino && st.st_nlink > 0)
		return fd;
	CloseLooked(fd);
	return asked ? DIRECTORY_LOST : AT_FDCWD;
}

int OpenWatched(const Notification *n)
{
	bool known = true;
	dev_t dev = n->dev;
	ino_t ino = n->ino;
	return OpenAs(n->path, &known, &dev, &ino);
}

// Before any watch, the named file's directory, which the first look
// finds; where no descriptor of it can be had, the path is looked up for
// it. A look by the path that follows cannot tell an exchange to and fro.
int OpenNamed(void)
{
	const int dir = OpenAs(NamedDirectory(), &First.known, &First.dev, &First.ino);
	struct stat st;
	if (dir == AT_FDCWD && !First.known && stat(NamedDirectory(), &st) == 0) {
		First.known = true;
		First.dev = st.st_dev;
		First.ino = st.st_ino;
	}
	return dir;
}

void CloseLooked(int dir)
{
	if (dir >= 0)
		close(dir);
	KeepReserve();
}

// The parent of n->path as text, into parent, and the directory's name in
// it. A path that ends in "." or ".." names no entry; its parent is found
// through "..", and any directory entry there is the one. False for a root.
static bool FindParent(Notification *n, char *parent)
{
	size_t len = strlen(n->path);
	while (len > 1 && n->path[len - 1] == '/')
		len--;
	if (n->path[len - 1] == '/')
		return false;
	size_t name = len;
	while (name > 0 && n->path[name - 1] != '/')
		name--;
	const size_t nameLen = len - name;
	const char *last = n->path + name;
	if ((nameLen == 1 && last[0] == '.') || (nameLen == 2 && last[0] == '.' && last[1] == '.')) {
		if (len + 4 > PATH_MAX)
			return false;
		memcpy(parent, n->path, len);
		memcpy(parent + len, "/..", 4);
		n->entry = nullptr;
		return true;
	}
	if (name == 0) {
		memcpy(parent, ".", 2);
	} else {
		const size_t keep = name > 1 ? name - 1 : 1;  // "/x" keeps its root
		memcpy(parent, n->path, keep);
		parent[keep] = '\0';
	}
	n->path[len] = '\0';  // the name without trailing slashes
	n->entry = last;
	return true;
}

// A parent refused a watch (none left, or not this user's to read) leaves
// the directory's fate to the looks.
void WatchParent(Notification *n)
{
	static char parent[PATH_MAX];
	struct stat st;
	n->parentWatch = -1;
	n->parentUnseen = false;
	// A root is its own parent; watching it again would replace the
	// directory's own watch.
	if (!FindParent(n, parent) || stat(parent, &st) != 0 || (st.st_dev == n->dev && st.st_ino == n->ino))
		return;
	n->parentWatch = inotify_add_watch(n->fd, parent, ENTRY_EVENTS | IN_ONLYDIR);
	n->parentUnseen = n->parentWatch < 0;
}

// Whether an event of the parent's watch asks for a look at the
// directory's fate: the parent itself gone, or an entry that may be the
// directory's. No other entry of the parent ever wakes the caller.
bool ParentAsksLook(const Notification *n, const struct inotify_event *ev)
{
	const bool mine = n->entry == nullptr ? (ev->mask & IN_ISDIR) != 0
	                                      : ev->len > 0 && strcmp(ev->name, n->entry) == 0;
	return mine || (ev->mask & IN_IGNORED) != 0;
}
