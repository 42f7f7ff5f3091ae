// identity.cpp - what a handle's file is, and whether anything is at a name.
#include "handles.h"
#include "notify.h"

#include <errno.h>
#include <sys/stat.h>

// A new entry at the name may get the inode number of the file deleted a
// moment before, so the entry events the directory reported for the name go
// with the number, as a record's sequence number goes with its index on
// NTFS: the same file, once put at the name again, is another.
extern "C" BOOL WINAPI GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION *info)
{
	struct stat st;
	if (!Status(DescriptorOf(file), &st)) {
		SetLastError(ERROR_ACCESS_DENIED);
		return FALSE;
	}
	const Notification *n = WatchOf();
	const ULONGLONG entries = n == nullptr ? 0 : n->entries;
	const ULONGLONG index = static_cast<ULONGLONG>(st.st_ino) ^ (entries << 48);
	*info = {};
	info->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
	info->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev ^ (static_cast<ULONGLONG>(st.st_dev) >> 32));
	info->nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
	info->nFileSizeLow = static_cast<DWORD>(st.st_size);
	info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
	info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
	info->nFileIndexLow = static_cast<DWORD>(index);
	return TRUE;
}

// What the path leads to now, looked up afresh; a lookup refused says
// nothing of what is there.
extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR path)
{
	struct stat st;
	if (stat(path, &st) != 0) {
		SetLastError(ErrorOf(errno));
		return INVALID_FILE_ATTRIBUTES;
	}
	return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}
