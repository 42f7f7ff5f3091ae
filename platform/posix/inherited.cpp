// inherited.cpp - the descriptors for writing that this process was handed.
//
// A read lease is refused while any process has the file open for
// writing, this one included: a waiter started as `exec 6>>f; changewait
// -c f`, or with its standard error appended to the file, would take
// itself for a writer for ever. The program opens no file for writing, so
// every such descriptor came from its caller: they are looked for once, at
// the start, where the look costs the end nothing, and each is asked again
// when a lease is refused.
#include "handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

static const int OWN_ROOM = 8;
static int Own[OWN_ROOM];
static int OwnCount;  // beyond the room: any of them may be the file's
static const int UNCOUNTED = OWN_ROOM + 1;

// Whether fd is open for writing on a regular file, whose status it gives.
static bool WritesAFile(int fd, struct stat *st)
{
	const int flags = fcntl(fd, F_GETFL);
	return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, st) == 0 && S_ISREG(st->st_mode);
}

static void Consider(int fd)
{
	struct stat st;
	if (!WritesAFile(fd, &st))
		return;
	if (OwnCount < OWN_ROOM)
		Own[OwnCount] = fd;
	OwnCount++;
}

// From /proc/self/fd, or where there is none, by asking each number. A
// listing the kernel refuses leaves them uncounted.
void FindOwnWriters(void)
{
	alignas(struct dirent64) static char entries[4096];
	OwnCount = 0;
	const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0) {
		struct rlimit limit;
		const rlim_t most = 65536;
		const bool all = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur <= most;
		for (int fd = 0; fd < static_cast<int>(all ? limit.rlim_cur : most); fd++)
			Consider(fd);
		OwnCount = all ? OwnCount : UNCOUNTED;
		return;
	}
	ssize_t got;
	while ((got = getdents64(dir, entries, sizeof entries)) > 0)
		for (ssize_t at = 0; at < got;) {
			const struct dirent64 *e = reinterpret_cast<const struct dirent64 *>(entries + at);
			if (e->d_name[0] != '.')
				Consider(atoi(e->d_name));
			at += e->d_reclen;
		}
	OwnCount = got < 0 ? UNCOUNTED : OwnCount;
	close(dir);
}

bool WritesItself(int fd)
{
	struct stat file, st;
	if (OwnCount > OWN_ROOM || fstat(fd, &file) != 0)
		return true;
	for (int i = 0; i < OwnCount; i++)
		if (WritesAFile(Own[i], &st) && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
			return true;
	return false;
}
