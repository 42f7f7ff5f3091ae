// reserve.cpp - one descriptor kept back for the looks.
//
// A look at the named file opens its directory first, to look through it
// as the watch has it. Under a descriptor limit that leaves none for that
// open, the look would have to go by the path, where a directory exchanged
// to and fro can hand it another directory's file. So a descriptor is kept
// in reserve and given up for the look's directory, then taken back. It is
// a copy of standard input, which the program holds anyway: it keeps no
// directory, mount or pipe busy that was not already.
#include "notify.h"

#include <fcntl.h>
#include <unistd.h>

static int Reserve = -1;

void KeepReserve(void)
{
	if (Reserve < 0)
		Reserve = fcntl(0, F_DUPFD_CLOEXEC, 0);
}

bool GiveUpReserve(void)
{
	if (Reserve < 0)
		return false;
	close(Reserve);
	Reserve = -1;
	return true;
}
