// changewait.cpp - the directory of the watched file, and the wait on it.
#include "changewait.h"

CHAR WatchDir[MAX_PATH];
FileStamp Baseline;
FileStamp Current;
BOOL EndIfPresent;
BOOL EndIfComplete;
ULONGLONG BoundMs;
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

// When the quiet period of the file's new data ends; NO_BOUND while none
// runs. Each look sets it; the next wait lasts until then, and not longer.
static ULONGLONG QuietDue;

static BOOL SameStamp(const FileStamp *a, const FileStamp *b)
{
	return a->Size == b->Size && CompareFileTime(&a->WriteTime, &b->WriteTime) == 0;
}

// The bound and the quiet period count from the start. The ticks are
// added up as differences since the last reading, so they may wrap in
// between.
static DWORD LastTick;
static ULONGLONG Elapsed;

void StartClock(void)
{
	LastTick = GetTickCount();
}

static ULONGLONG Now(void)
{
	const DWORD now = GetTickCount();
	Elapsed += (DWORD)(now - LastTick);
	LastTick = now;
	return Elapsed;
}

// Reads the current stamp and says whether the file now holds new data. A
// change that leaves it empty or absent becomes the baseline. A file held
// by another process, or whose stamp cannot be read, is neither a change
// nor a baseline: the next stamp read is compared with the last one read,
// so a permission taken away and given back changes nothing. Any change
// starts the file's stillness anew.
static BOOL HasNewData(LPCSTR path, BOOL *held)
{
	const StampLook look = ReadFileStamp(path, &Current.WriteTime, &Current.Size);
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

// Whether the file has stood still for quiet milliseconds; if not yet,
// when it will have. The tick count read when it last changed may have
// been about to move on, so the period counts from one step of it later,
// as the bound does: never shorter than asked.
static BOOL StoodStill(ULONGLONG quiet)
{
	if (quiet == 0)
		return TRUE;
	const ULONGLONG due = StillSince + quiet + TICK_STEP_MS;
	if (Now() >= due)
		return TRUE;
	QuietDue = due;
	return FALSE;
}

// The end rule: new data; where asked for, no process writing it; and
// where asked for, or where nobody can tell whether a process writes it,
// data that has stood still for its quiet period. While a writer holds the
// file, it counts as held, and is looked at again as such; nor is it
// standing still then, whatever its stamp says.
static BOOL Ends(LPCSTR path, BOOL *held)
{
	QuietDue = NO_BOUND;
	BOOL ready = HasNewData(path, held);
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
	return ready && StoodStill(quiet);
}

// Where a file that holds data ends the wait at once, the baseline look
// decides. Data that must stand still first, or that a writer may still
// hold, counts as new: the zero baseline makes it so, and its quiet period
// runs from the start.
static BOOL EndsPresent(LPCSTR path)
{
	if (!EndIfPresent || Baseline.Size <= 0)
		return FALSE;
	if (SettleMs == 0 && (!EndIfComplete || AskWriters(path) == NO_WRITER))
		return TRUE;
	Baseline.WriteTime.dwLowDateTime = 0;
	Baseline.WriteTime.dwHighDateTime = 0;
	Baseline.Size = 0;
	return FALSE;
}

// Lets go of standard output, which the program never writes: a reader of
// a pipe on it sees its end now, when every later change will be seen. The
// null device takes its place, so that no later open takes its number.
static void DeclareReady(void)
{
	CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
	const HANDLE nul = CreateFileA(NULL_DEVICE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
				       OPEN_EXISTING, 0, NULL);
	SetStdHandle(STD_OUTPUT_HANDLE, nul);
}

// When the bound has passed for certain: the tick count read at the start
// may have been about to move on, so the bound counts from one step of it
// later. NO_BOUND stays none.
static ULONGLONG BoundDue(void)
{
	return BoundMs == NO_BOUND ? NO_BOUND : BoundMs + TICK_STEP_MS;
}

// How long the next wait may last: until the held file's next look, the
// end of the quiet period or the bound, whichever comes first.
static DWORD NextWaitMs(BOOL held)
{
	DWORD ms = INFINITE;
	if (held)
		ms = HELD_LOOK_MS;
	const ULONGLONG due = BoundDue();
	const ULONGLONG until = QuietDue < due ? QuietDue : due;
	if (until == NO_BOUND)
		return ms;
	const ULONGLONG now = Now();
	const ULONGLONG left = until > now ? until - now : 0;
	const DWORD bounded = left < LONGEST_WAIT_MS ? (DWORD)left : LONGEST_WAIT_MS;
	return bounded < ms ? bounded : ms;
}

WaitEnd WaitForChange(LPCSTR path)
{
	ReadFileStamp(path, &Baseline.WriteTime, &Baseline.Size);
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
	if (Now() >= BoundDue())
		return BOUND_PASSED;
	if (Ends(path, &held))
		return CHANGED;
	for (;;) {
		if (WaitForSingleObject(notification, NextWaitMs(held)) == WAIT_FAILED)
			return UNWATCHABLE;
		if (Now() >= BoundDue())
			return BOUND_PASSED;
		if (Ends(path, &held))
			return CHANGED;
		if (!FindNextChangeNotification(notification))
			return UNWATCHABLE;
	}
}
