// changewait.h - waiting on a file's directory until the file holds new data.
#ifndef WATCHER_CHANGEWAIT_H
#define WATCHER_CHANGEWAIT_H

#include "clock.h"
#include "filestamp.h"
#include "platform.h"

// File names created, deleted or renamed, and last-write times changed.
const DWORD WATCH_FILTER = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

// Where nobody can tell whether a process still writes the file (another
// user's file on Linux, a file changed from another machine), asked for a
// complete file the program waits until it has stood still this long (ms)
// after the last change or writer seen: far longer than dd, gzip, sort or
// tar pause between writes (29 ms at most, cores busy), as long as tools
// that wait for the same take (0.75 to 2 s). Slower producers ask for -s.
const ULONGLONG COMPLETE_QUIET_MS = 1000;

// How the wait ended.
enum WaitEnd { CHANGED, UNWATCHABLE, BOUND_PASSED };

extern CHAR WatchDir[MAX_PATH];
extern FileStamp Baseline;
extern FileStamp Current;

// What the options asked of the wait; all left as they are, it is the wait
// for the first change that leaves data.
extern BOOL EndIfPresent;   // a file that holds data at the start ends it
extern BOOL EndIfComplete;  // only a file that no process has open for writing ends it
extern BOOL EndIfGone;      // the wait is for the name to lead to nothing
extern ULONGLONG SettleMs;  // how long new data, or the name's absence, must last; 0: not at all

// Whether c ends a directory part of a path here.
BOOL IsPathSeparator(CHAR c);

// Finds the directory of path without copying it: its first *length
// characters, or "." for a bare name. The root itself when the file stands
// in one.
LPCSTR FindDirectoryPart(LPCSTR path, int *length);

// Sets WatchDir to the directory of path: "." for a bare name, the root
// itself when the file stands in one. FALSE when path is too long to watch.
BOOL DeriveWatchDir(LPCSTR path);

// Lets go of standard output, which the program never writes: a reader of
// a pipe on it sees its end now, when every later change will be seen. The
// null device takes its place, so that no later open takes its number.
void DeclareReady(void);

// Waits on WatchDir until the file at path has changed against the
// remembered stamp and holds data, and has then stood still as long as
// asked, or the bound has passed. UNWATCHABLE
// when WatchDir cannot be watched, or stops being watchable while waiting.
WaitEnd WaitForChange(LPCSTR path);

// Waits until the name path leads to no entry, and has for as long as
// asked, or the bound has passed; CHANGED once it has.
WaitEnd WaitForGone(LPCSTR path);

#endif
