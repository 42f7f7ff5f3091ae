/* appendlog.c - a Windows producer that closes between its writes, as a
 * logger does: it appends a line to FILE N times, MS milliseconds apart,
 * opening and closing the file for each.
 *
 *   appendlog FILE N MS */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv)
{
	DWORD written;
	HANDLE file;
	int i;

	if (argc < 4)
		return 2;
	for (i = 0; i < atoi(argv[2]); i++) {
		if (i > 0)
			Sleep((DWORD)atoi(argv[3]));
		file = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
		if (file == INVALID_HANDLE_VALUE)
			return 1;
		WriteFile(file, "line\r\n", 6, &written, NULL);
		CloseHandle(file);
	}
	return 0;
}
