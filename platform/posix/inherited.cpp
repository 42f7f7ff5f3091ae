// inherited.cpp - the descriptors for writing that this process was handed.
//
// A read lease is refused while any process has the file open for
// writing, this one included: a waiter started as `exec 6>>f; changewait
// -c f`, or with its standard error appended to the file, would take
// itself for a writer for ever. The program opens no file for writing, so
// every such descriptor came from its caller: they are looked for once, at
// the start, where the look costs the end nothing, and each is asked again
// when a lease is refused; past the first eight, all are looked for again
// then, so that the answer stays exact however many there are.
#include "handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

static const int OWN_ROOM = 8;
static int Own[OWN_ROOM];
static int OwnCount;  // beyond the room: all are looked for again when asked

// Whether fd is open for writing on a regular file, whose status it gives.
static bool WritesAFile(int fd, struct stat *st)
{
	const int flags = fcntl(fd, F_GETFL);
	return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, st) == 0 && S_ISREG(st->st_mode);
}

static bool Same(const struct stat *a, const struct stat *b)
{
	return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// Counts fd where it writes a file, and keeps it while there is room; says
// whether it writes the file given, if one is.
static bool Consider(int fd, const struct stat *file)
{
	struct stat st;
	if (!WritesAFile(fd, &st))
		return false;
	if (OwnCount < OWN_ROOM)
		Own[OwnCount] = fd;
	OwnCount++;
	return file != nullptr && Same(&st, file);
}

// Goes through every descriptor, from /proc/self/fd or where there is none
// by asking each number the limit allows; says whether one writes file.
// A listing the kernel refuses, or a limit too high to ask through, says
// that one may.
static bool Scan(const struct stat *file)
{
	alignas(struct dirent64) static char entries[4096];
	bool found = false;
	OwnCount = 0;
	const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0) {
		struct rlimit limit;
		if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > (rlim_t)1 << 20)
			return true;
		for (int fd = 0; fd < static_cast<int>(limit.rlim_cur); fd++)
			found = Consider(fd, file) || found;
		return found;
	}
	ssize_t got;
	while ((got = getdents64(dir, entries, sizeof entries)) > 0)
		for (ssize_t at = 0; at < got;) {
			const struct dirent64 *e = reinterpret_cast<const struct dirent64 *>(entries + at);
			if (e->d_name[0] != '.')
				found = Consider(atoi(e->d_name), file) || found;
			at += e->d_reclen;
		}
	close(dir);
	return found || got < 0;
}

void FindOwnWriters(void)
{
	if (Scan(nullptr))
		OwnCount = OWN_ROOM + 1;
}

// Those kept answer at once; past the room, every descriptor is asked
// again, which the program, opening none for writing, has not added to.
bool WritesItself(int fd)
{
	struct stat file, st;
	if (fstat(fd, &file) != 0)
		return true;
	if (OwnCount > OWN_ROOM)
		return Scan(&file);
	for (int i = 0; i < OwnCount; i++)
		if (WritesAFile(Own[i], &st) && Same(&st, &file))
			return true;
	return false;
}
