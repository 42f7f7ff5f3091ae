// search.h - the text the file must come to hold, and the search for it.
#ifndef WATCHER_SEARCH_H
#define WATCHER_SEARCH_H

#include "filestamp.h"
#include "platform.h"

// The longest text searched for, in bytes.
const int MAX_MATCH = 4096;

// The text asked for, as bytes, and its length; 0: none asked.
extern LPCSTR MatchText;
extern int MatchLength;

// Whether the file now at the name holds the text in data that counts:
// data it gained after the start, or all of it where it is another file
// than at the start, or was rewritten.
extern BOOL TextFound;

// twoway.cpp: makes ready to search for MatchText; once, before the first
// look.
void PrepareSearch(void);

// twoway.cpp: whether the text is in the first length bytes at data; and
// whether two runs of bytes are the same.
BOOL HoldsText(const CHAR *data, int length);
BOOL SameBytes(const CHAR *a, const CHAR *b, int length);

// Reads the stamp of the file at path, as ReadFileStamp does, and through
// the same open takes in what the file gained since the last look. Where
// counts is FALSE (the file as the start finds it), that is passed over,
// not searched.
StampLook ReadAndSearch(LPCSTR path, FileStamp *stamp, BOOL counts);

#endif
