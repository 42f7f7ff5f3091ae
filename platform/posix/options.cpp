// options.cpp - the options, read by getopt_long, in the form the program reads.
//
// The program reads its options as Windows writes them (/T:60 /S:1 /P /C),
// before the file's argument, so one intake serves both. This makes that
// text from what getopt_long read: options stand anywhere before "--", as
// the C library permutes them (in order only under POSIXLY_CORRECT), and
// short ones bundle. What the intake cannot see, the way the user wrote an
// option, is told here: an unknown option and a missing value end the
// program with 2 and a line that names it as written.
#include "options.h"

#include "commandline.h"
#include "console.h"
#include "notify.h"

#include <getopt.h>
#include <string.h>

static const struct option LongOptions[] = {
        {"timeout", required_argument, nullptr, 't'}, {"settle", required_argument, nullptr, 's'},
        {"present", no_argument, nullptr, 'p'},       {"complete", no_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
};

// The options as Windows writes them, in pieces that the command line
// joins: /T:"SECONDS" /S:"SECONDS" /P /C, or /? alone. The values stay
// where argv holds them.
static const char *Pieces[9];

[[noreturn]] static void EndUsageError(const char *reason, const char *written)
{
	WriteErrorLine(reason, written);
	ExitProcess(2);
}

static const char SHORT_OPTIONS[] = ":t:s:pchV";

// The option as the user wrote it: a long one whole, up to any value; a
// short one as a dash and its letter, even within a bundle.
static const char *Written(const char *arg, int letter)
{
	static char written[64];
	if (strncmp(arg, "--", 2) != 0) {
		written[0] = '-';
		written[1] = static_cast<char>(letter);
		written[2] = '\0';
		return written;
	}
	const size_t length = strcspn(arg, "=");
	if (length >= sizeof written)
		return arg;
	memcpy(written, arg, length);
	written[length] = '\0';
	return written;
}

// The argument getopt_long has just finished with: an option refused
// whole, or the last one, that misses its value. (Within a bundle it has
// not; only the letter is named there.)
static const char *Finished(char **argv)
{
	return argv[optind - 1];
}

// A long option as "--" and its whole name, however the user shortened it.
static const char *LongName(int index)
{
	static char written[16];
	written[0] = written[1] = '-';
	strcpy(written + 2, LongOptions[index].name);
	return written;
}

// An unknown option: a long one whole, value and all, as getopt_long
// leaves no letter for it, or a letter it knows given a value it does not
// take; else the unknown letter.
static const char *Unknown(char **argv)
{
	const bool known = optopt != 0 && strchr(SHORT_OPTIONS + 1, optopt) != nullptr;
	return optopt == 0 || known ? Finished(argv) : Written("-", optopt);
}

static void AnswerVersion(void)
{
	static const char Version[] = "changewait " CHANGEWAIT_VERSION "\n";
	WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Version, sizeof Version - 1, nullptr, nullptr);
	ExitProcess(0);
}

// Adds a piece, or a value's three, to the pieces from index n on.
static int Add(int n, const char *piece)
{
	Pieces[n] = piece;
	return n + 1;
}

static int AddValue(int n, const char *option, const char *value)
{
	return value == nullptr ? n : Add(Add(Add(n, option), value), "\" ");
}

int ReadOptions(int argc, char **argv, const char *const **options)
{
	const char *timeout = nullptr, *settle = nullptr;
	bool present = false, complete = false;
	opterr = 0;
	for (;;) {
		int index = -1;
		const int c = getopt_long(argc, argv, SHORT_OPTIONS, LongOptions, &index);
		if (c == -1)
			break;
		if (c == 'h') {
			Add(0, "/? ");
			*options = Pieces;
			return argc;
		}
		if (c == 'V')
			AnswerVersion();
		if (c == '?')
			EndUsageError("Unbekannte Option: ", Unknown(argv));
		// A value missing can only be at the end.
		if (c == ':')
			EndUsageError("Zeitangabe fehlt: ", Written(Finished(argv), optopt));
		if ((c == 't' || c == 's') && *optarg == '\0')
			EndUsageError("Zeitangabe fehlt: ", index >= 0 ? LongName(index) : Written("-", c));
		// A quote would be dropped on the way, and 6"0 read as 60.
		if ((c == 't' || c == 's') && strchr(optarg, '"') != nullptr)
			EndUsageError("Ungültige Zeitangabe: ", optarg);
		timeout = c == 't' ? optarg : timeout;
		settle = c == 's' ? optarg : settle;
		present = present || c == 'p';
		complete = complete || c == 'c';
	}
	int n = AddValue(AddValue(0, "/T:\"", timeout), "/S:\"", settle);
	if (present)
		n = Add(n, "/P ");
	if (complete) {
		n = Add(n, "/C ");
		TrackWriters();
	}
	Pieces[n] = nullptr;
	*options = Pieces;
	return optind;
}
