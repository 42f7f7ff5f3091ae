// handles.h - a descriptor under the Win32 name of a handle.
#ifndef PLATFORM_POSIX_HANDLES_H
#define PLATFORM_POSIX_HANDLES_H

#include "windows.h"

#include <sys/stat.h>

static inline HANDLE HandleOf(int fd)
{
	return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(fd));
}

static inline int DescriptorOf(HANDLE handle)
{
	return static_cast<int>(reinterpret_cast<INT_PTR>(handle));
}

// handles.cpp: descriptors 0 to 2 taken, by the caller's or by something
// that is nothing, before the program opens any of its own.
void TakeStandardDescriptors(void);

// The handle of a file looked at by name only, where no descriptor was
// left to open it with; never a descriptor.
static const int LOOKED_AT = INT_MAX;

// file.cpp: the last error, as the layer's calls set it; the file's
// status fresh from its file system, not from a cache of it; the regular
// file at path opened for a look at it, LOOKED_AT, or HFILE_ERROR with the
// last error set (ERROR_SHARING_VIOLATION: refused for a moment).
extern "C" void WINAPI SetLastError(DWORD error);
bool LookAt(int fd, struct stat *st);
bool Status(int fd, struct stat *st);
DWORD ErrorOf(int error);
int OpenLook(const char *path, struct stat *st);
HANDLE OpenForReading(const char *path);
void ForgetOpened(int fd);

// writers.cpp: the file at path opened for reading, unless a process has
// it open for writing (ERROR_SHARING_VIOLATION) or nobody can tell
// (ERROR_NOT_SUPPORTED).
HANDLE OpenWithoutWriters(const char *path);

// inherited.cpp: the descriptors for writing this process was handed,
// found once before any lease is asked; whether it holds the file that fd
// reads open for writing itself, or may hold it.
void FindOwnWriters(void);
bool WritesItself(int fd);

#endif
