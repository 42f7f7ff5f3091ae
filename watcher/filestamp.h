// filestamp.h - the watched file's last-write time and size.
#ifndef WATCHER_FILESTAMP_H
#define WATCHER_FILESTAMP_H

#include "platform.h"

// The zero stamp (time 0, size 0) stands for a file that cannot be opened.
// Size is the whole size in bytes, or -1 when it could not be read.
struct FileStamp {
	FILETIME WriteTime;
	LONGLONG Size;
};

// What a look at the file found: its stamp (the zero stamp where nothing
// is at the name); a file another process holds so that it cannot be
// opened now (a sharing or lock violation); or a file whose stamp cannot
// be read (access refused, a directory, a share gone for a moment). The
// last two say nothing of the file, and leave the zero stamp.
enum StampLook { STAMP_READ, STAMP_HELD, STAMP_UNREADABLE };

// Opens the file for reading only long enough to ask for its time and size.
StampLook ReadFileStamp(LPCSTR path, FILETIME *time, LONGLONG *size);

// Asks the file open at handle for its time and size.
void ReadOpenedStamp(HANDLE handle, FILETIME *time, LONGLONG *size);

// What an open that failed with error says of the file; the zero stamp
// where it says that nothing is at the name.
StampLook StampOfError(DWORD error);

#endif
