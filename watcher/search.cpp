// search.cpp - the search of a file's new data for a text, in a fixed buffer.
//
// Each look reads only what the file gained since the last one, in pieces
// of one buffer, and keeps the last bytes it read before the next: a text
// split over two writes, or two pieces, is found all the same, and the
// memory stays the same whatever the file's size. Another file at the name,
// or one whose data was rewritten rather than added to, is searched whole.
#include "search.h"

LPCSTR MatchText;
int MatchLength;
BOOL TextFound;

// A piece read at once; the buffer holds the kept bytes before it.
static const int PIECE = 65536;
static CHAR Window[MAX_MATCH + PIECE];

// The bytes just before SearchedTo, as the last look read them, are the
// first TailLength of Window.
static int TailLength;

// The file searched so far, by its identity, how far, and its last-write
// time then (zero where the search stopped short of its size).
static BOOL Known;
static DWORD Volume, IndexHigh, IndexLow;
static LONGLONG SearchedTo;
static FILETIME SearchedTime;

// The file could not be read at the start: what the first look that can
// read it finds may be the start's data.
static BOOL PassOverNext;

static void MoveBytes(CHAR *to, const CHAR *from, int length)
{
	for (int i = 0; i < length; i++)
		to[i] = from[i];
}

static BOOL SeekTo(HANDLE file, LONGLONG offset)
{
	LONG high = (LONG)(offset >> 32);
	const DWORD low = SetFilePointer(file, (LONG)(DWORD)offset, &high, FILE_BEGIN);
	return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

// Whether the bytes before SearchedTo are still those the last look read:
// only then is what follows them data added to the file.
static BOOL TailUnchanged(HANDLE file, BOOL *unchanged)
{
	DWORD got = 0;
	if (!SeekTo(file, SearchedTo - TailLength) || !ReadFile(file, Window + TailLength, TailLength, &got, NULL))
		return FALSE;
	*unchanged = got == (DWORD)TailLength && SameBytes(Window, Window + TailLength, TailLength);
	return TRUE;
}

// Reads on from SearchedTo up to size, piece by piece, and where the data
// counts searches it; only a find that ends in the new bytes counts, as
// the bytes kept from before were searched already. The last bytes read
// are kept. FALSE where a read fails; a file that ends sooner ends it.
static BOOL ReadOn(HANDLE file, LONGLONG size, BOOL counts)
{
	if (!SeekTo(file, SearchedTo))
		return FALSE;
	while (SearchedTo < size) {
		const LONGLONG left = size - SearchedTo;
		DWORD got = 0;
		if (!ReadFile(file, Window + TailLength, left < PIECE ? (DWORD)left : PIECE, &got, NULL))
			return FALSE;
		if (got == 0)
			return TRUE;
		const int total = TailLength + (int)got;
		const int first = TailLength >= MatchLength ? TailLength - MatchLength + 1 : 0;
		if (counts && !TextFound)
			TextFound = HoldsText(Window + first, total - first);
		SearchedTo += got;
		const int keep = total < MAX_MATCH ? total : MAX_MATCH;
		MoveBytes(Window, Window + total - keep, keep);
		TailLength = keep;
	}
	return TRUE;
}

static BOOL SameFile(const BY_HANDLE_FILE_INFORMATION *info)
{
	return Known && info->dwVolumeSerialNumber == Volume && info->nFileIndexHigh == IndexHigh &&
	       info->nFileIndexLow == IndexLow;
}

// Decides where the search of the open file goes on from, and searches.
static BOOL TakeIn(HANDLE file, const FileStamp *stamp, BOOL counts)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (stamp->Size < 0 || !GetFileInformationByHandle(file, &info))
		return FALSE;
	const BOOL same = SameFile(&info);
	const BOOL sameTime = CompareFileTime(&stamp->WriteTime, &SearchedTime) == 0;
	if (same && stamp->Size == SearchedTo && sameTime)
		return TRUE;
	BOOL added = FALSE;
	if (same && stamp->Size > SearchedTo && !TailUnchanged(file, &added))
		return FALSE;
	if (!added) {
		TailLength = 0;
		SearchedTo = 0;
		TextFound = FALSE;
	}
	// The data the file holds at the start is passed over: only its last
	// bytes are read, to tell later whether it was added to or rewritten.
	if (PassOverNext)
		counts = PassOverNext = FALSE;
	if (!counts && stamp->Size - SearchedTo > MAX_MATCH)
		SearchedTo = stamp->Size - MAX_MATCH;
	Known = TRUE;
	Volume = info.dwVolumeSerialNumber;
	IndexHigh = info.nFileIndexHigh;
	IndexLow = info.nFileIndexLow;
	SearchedTime.dwLowDateTime = SearchedTime.dwHighDateTime = 0;
	if (!ReadOn(file, stamp->Size, counts))
		return FALSE;
	if (SearchedTo == stamp->Size)
		SearchedTime = stamp->WriteTime;
	return TRUE;
}

StampLook ReadAndSearch(LPCSTR path, FileStamp *stamp, BOOL counts)
{
	stamp->WriteTime.dwLowDateTime = stamp->WriteTime.dwHighDateTime = 0;
	stamp->Size = 0;
	// Shared for everything: a logger that holds the file is neither
	// refused nor disturbed, and may rename or delete it meanwhile.
	const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
					NULL, OPEN_EXISTING, 0, NULL);
	if (file == INVALID_HANDLE_VALUE) {
		const StampLook look = StampOfError(GetLastError());
		// Nothing at the name: whatever comes there next is new.
		if (look == STAMP_READ)
			Known = PassOverNext = FALSE;
		else if (!counts)
			PassOverNext = TRUE;
		return look;
	}
	ReadOpenedStamp(file, &stamp->WriteTime, &stamp->Size);
	const BOOL read = TakeIn(file, stamp, counts);
	CloseHandle(file);
	if (!read && !counts)
		PassOverNext = TRUE;
	return read ? STAMP_READ : STAMP_UNREADABLE;
}
