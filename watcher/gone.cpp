// gone.cpp - the wait until the file's name leads to no entry.
//
// Only the directory's entries matter: a file or directory created, deleted
// or renamed. Writes, to the file or to others, wake nobody.
#include "changewait.h"

const DWORD GONE_FILTER = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

// A directory that goes away is watched again where its name then leads;
// a handle that fails this many times in a row, each time before it served
// once, is given up.
static const int MOST_REWATCHES = 8;

// Whether the name leads to no entry: the lookup says there is none. A
// refusal, a held file or a directory at the name is something there.
static BOOL NameIsFree(LPCSTR path)
{
	if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
		return FALSE;
	const DWORD error = GetLastError();
	return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Since when the name has led to nothing; NO_BOUND while it leads somewhere.
static ULONGLONG GoneSince;

// Whether the name leads to nothing and has for the quiet period. Each look
// that finds something there starts the period anew.
static BOOL StaysGone(LPCSTR path)
{
	QuietDue = NO_BOUND;
	if (!NameIsFree(path)) {
		GoneSince = NO_BOUND;
		return FALSE;
	}
	if (GoneSince == NO_BOUND)
		GoneSince = Now();
	return StoodStill(GoneSince, SettleMs);
}

// The directory's handle failed: where the name now leads nowhere, the file
// is gone, and with its directory nothing is left to watch for its return
// (ends, CHANGED); where it leads to a directory again, that one is
// watched; where none can be, UNWATCHABLE.
static BOOL Rewatch(LPCSTR path, HANDLE *notification, WaitEnd *end)
{
	FindCloseChangeNotification(*notification);
	*end = CHANGED;
	if (NameIsFree(path))
		return FALSE;
	*notification = FindFirstChangeNotificationA(WatchDir, FALSE, GONE_FILTER);
	if (*notification != INVALID_HANDLE_VALUE && *notification != NULL)
		return TRUE;
	*end = NameIsFree(path) ? CHANGED : UNWATCHABLE;
	return FALSE;
}

WaitEnd WaitForGone(LPCSTR path)
{
	HANDLE notification = FindFirstChangeNotificationA(WatchDir, FALSE, GONE_FILTER);
	if (notification == INVALID_HANDLE_VALUE || notification == NULL)
		return NameIsFree(path) ? CHANGED : UNWATCHABLE;
	DeclareReady();
	GoneSince = NO_BOUND;
	// Each look comes after the arming: a deletion before it is seen by
	// the look, one after it by the watch.
	int rewatches = 0;
	for (;;) {
		if (BoundPassed())
			return BOUND_PASSED;
		if (StaysGone(path))
			return CHANGED;
		const DWORD waited = WaitForSingleObject(notification, NextWaitMs(FALSE));
		if (waited != WAIT_FAILED && FindNextChangeNotification(notification)) {
			rewatches = 0;
			continue;
		}
		WaitEnd end;
		if (BoundPassed())
			return BOUND_PASSED;
		if (++rewatches > MOST_REWATCHES)
			return UNWATCHABLE;
		if (!Rewatch(path, &notification, &end))
			return end;
	}
}
