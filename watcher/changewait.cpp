// changewait.cpp - the directory of the watched file, and the wait on it.
#include "changewait.h"

#include "clock.h"
#include "search.h"

CHAR WatchDir[MAX_PATH];
FileStamp Baseline;
FileStamp Current;
BOOL EndIfPresent;
BOOL EndIfComplete;
BOOL EndIfGone;
ULONGLONG SettleMs;

BOOL IsPathSeparator(CHAR c)
{
	for (LPCSTR s = PATH_SEPARATORS; *s != '\0'; s++)
		if (*s == c)
			return TRUE;
	return FALSE;
}

static BOOL IsDriveColon(CHAR c)
{
	return c == ':' && IsPathSeparator(':');
}

LPCSTR FindDirectoryPart(LPCSTR path, int *length)
{
	int i = lstrlenA(path) - 1;
	while (i >= 0 && !IsPathSeparator(path[i]))
		i--;
	if (i < 0) {
		*length = 1;
		return ".";
	}
	// Cutting off a root's separator would leave no directory ("") or the
	// drive's current one ("C:"), so a root keeps it; a drive colon itself
	// names the drive's current directory, which is what "C:x" means.
	if (i == 0 || path[i] == ':' || IsDriveColon(path[i - 1]))
		i++;
	*length = i;
	return path;
}

BOOL DeriveWatchDir(LPCSTR path)
{
	if (lstrlenA(path) >= (int)sizeof WatchDir)
		return FALSE;
	int length;
	lstrcpyA(WatchDir, FindDirectoryPart(path, &length));
	WatchDir[length] = '\0';
	return TRUE;
}

// The stamp the latest look found, and the moment from which the file has
// kept it: while it holds new data, the start of its quiet period.
static FileStamp LastSeen;
static ULONGLONG StillSince;

static BOOL SameStamp(const FileStamp *a, const FileStamp *b)
{
	return a->Size == b->Size && CompareFileTime(&a->WriteTime, &b->WriteTime) == 0;
}

// Reads the current stamp and says whether the file now holds new data. A
// change that leaves it empty or absent becomes the baseline. A file held
// by another process, or whose stamp cannot be read, is neither a change
// nor a baseline: the next stamp read is compared with the last one read,
// so a permission taken away and given back changes nothing. Any change
// starts the file's stillness anew.
// Where a text is asked for, the look also searches what the file gained.
static StampLook TakeLook(LPCSTR path, FileStamp *stamp, BOOL counts)
{
	if (MatchLength > 0)
		return ReadAndSearch(path, stamp, counts);
	return ReadFileStamp(path, &stamp->WriteTime, &stamp->Size);
}

static BOOL HasNewData(LPCSTR path, BOOL *held)
{
	const StampLook look = TakeLook(path, &Current, TRUE);
	*held = look == STAMP_HELD;
	if (look != STAMP_READ)
		return FALSE;
	if (!SameStamp(&LastSeen, &Current)) {
		LastSeen = Current;
		StillSince = Now();
	}
	if (SameStamp(&Baseline, &Current))
		return FALSE;
	if (Current.Size > 0)
		return TRUE;
	Baseline = Current;
	return FALSE;
}

// What an open with writing denied to others tells of the file's writers.
enum Writers { NO_WRITER, WRITER_HOLDS, WRITERS_UNKNOWN, NOT_OPENED };

// It opens only while no process has the file open for writing. Where the
// platform cannot tell (ERROR_NOT_SUPPORTED), the file's stillness must
// stand for it.
static Writers AskWriters(LPCSTR path)
{
	const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
	if (file != INVALID_HANDLE_VALUE) {
		CloseHandle(file);
		return NO_WRITER;
	}
	const DWORD error = GetLastError();
	if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
		return WRITER_HOLDS;
	return error == ERROR_NOT_SUPPORTED ? WRITERS_UNKNOWN : NOT_OPENED;
}

// The end rule: new data; where asked for, the text in it; where asked
// for, no process writing it; and
// where asked for, or where nobody can tell whether a process writes it,
// data that has stood still for its quiet period. While a writer holds the
// file, it counts as held, and is looked at again as such; nor is it
// standing still then, whatever its stamp says.
static BOOL Ends(LPCSTR path, BOOL *held)
{
	QuietDue = NO_BOUND;
	BOOL ready = HasNewData(path, held) && (MatchLength == 0 || TextFound);
	ULONGLONG quiet = SettleMs;
	if (ready && EndIfComplete) {
		const Writers writers = AskWriters(path);
		*held = writers == WRITER_HOLDS;
		ready = writers == NO_WRITER || writers == WRITERS_UNKNOWN;
		if (writers == WRITERS_UNKNOWN && quiet < COMPLETE_QUIET_MS)
			quiet = COMPLETE_QUIET_MS;
	}
	if (*held)
		StillSince = Now();
	return ready && StoodStill(StillSince, quiet);
}

// Where a file that holds data ends the wait at once, the baseline look
// decides. Data that must stand still first, or that a writer may still
// hold, counts as new: the zero baseline makes it so, and its quiet period
// runs from the start.
static BOOL EndsPresent(LPCSTR path)
{
	if (!EndIfPresent || Baseline.Size <= 0 || (MatchLength > 0 && !TextFound))
		return FALSE;
	if (SettleMs == 0 && (!EndIfComplete || AskWriters(path) == NO_WRITER))
		return TRUE;
	Baseline.WriteTime.dwLowDateTime = 0;
	Baseline.WriteTime.dwHighDateTime = 0;
	Baseline.Size = 0;
	return FALSE;
}

void DeclareReady(void)
{
	CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
	const HANDLE nul = CreateFileA(NULL_DEVICE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
				       OPEN_EXISTING, 0, NULL);
	SetStdHandle(STD_OUTPUT_HANDLE, nul);
}

WaitEnd WaitForChange(LPCSTR path)
{
	TakeLook(path, &Baseline, EndIfPresent);
	LastSeen = Baseline;
	StillSince = Now();
	if (EndsPresent(path))
		return CHANGED;
	const HANDLE notification = FindFirstChangeNotificationA(WatchDir, FALSE, WATCH_FILTER);
	if (notification == INVALID_HANDLE_VALUE || notification == NULL)
		return UNWATCHABLE;
	DeclareReady();

	// A write between the baseline and the arming raised no notification;
	// one look now catches it. A held file may be let go without a
	// notification, so while it is held the program looks again. The bound
	// goes before every look: once it has passed, whatever the look would
	// find comes too late, also after the program was stopped for a while.
	BOOL held;
	if (BoundPassed())
		return BOUND_PASSED;
	if (Ends(path, &held))
		return CHANGED;
	for (;;) {
		if (WaitForSingleObject(notification, NextWaitMs(held)) == WAIT_FAILED)
			return UNWATCHABLE;
		if (BoundPassed())
			return BOUND_PASSED;
		if (Ends(path, &held))
			return CHANGED;
		if (!FindNextChangeNotification(notification))
			return UNWATCHABLE;
	}
}
