// endrule_test.cpp - the end rule of both programs against a platform of
// the test's own: a clock that steps on at every reading, a file whose
// stamp the test sets, and notifications that come when the test says.
#include "changewait.h"
#include "search.h"

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The clock in microseconds; every reading of the tick count moves it on.
ULONGLONG Us;
ULONGLONG StepUs;

struct File {
	bool exists = false;
	bool denied = false;  // there, but its stamp cannot be read
	ULONGLONG time = 0;
	LONGLONG size = 0;
	std::string data;  // what a read finds, where a row sets it
	DWORD index = 1;   // its identity
} TheFile;
size_t ReadAt;
DWORD LastError;

// What happens to the file, and when: each comes with a notification.
struct Change {
	ULONGLONG at;
	std::function<void()> apply;
};
std::vector<Change> Changes;

const HANDLE NOTIFICATION = reinterpret_cast<HANDLE>(0x100);
const HANDLE OPENED = reinterpret_cast<HANDLE>(0x200);

}  // namespace

extern "C" {
DWORD WINAPI GetTickCount(void)
{
	Us += StepUs;
	return static_cast<DWORD>(Us / 1000);
}
HFILE WINAPI _lopen(LPCSTR, int)
{
	LastError = !TheFile.exists ? ERROR_FILE_NOT_FOUND : TheFile.denied ? ERROR_ACCESS_DENIED : NO_ERROR;
	return LastError == NO_ERROR ? 3 : HFILE_ERROR;
}
HFILE WINAPI _lclose(HFILE) { return 0; }
DWORD WINAPI GetLastError(void) { return LastError; }
BOOL WINAPI CloseHandle(HANDLE) { return TRUE; }
HANDLE WINAPI GetStdHandle(DWORD) { return OPENED; }
BOOL WINAPI SetStdHandle(DWORD, HANDLE) { return TRUE; }
HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR, BOOL, DWORD) { return NOTIFICATION; }
BOOL WINAPI FindNextChangeNotification(HANDLE) { return TRUE; }
LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src) { return strcpy(dst, src); }
int WINAPI lstrlenA(LPCSTR text) { return static_cast<int>(strlen(text)); }
long WINAPI CompareFileTime(const FILETIME *a, const FILETIME *b) { return memcmp(a, b, sizeof *a); }
BOOL WINAPI GetFileTime(HANDLE, FILETIME *, FILETIME *, FILETIME *write)
{
	write->dwLowDateTime = static_cast<DWORD>(TheFile.time);
	write->dwHighDateTime = static_cast<DWORD>(TheFile.time >> 32);
	return TRUE;
}
DWORD WINAPI GetFileSize(HANDLE, DWORD *high)
{
	*high = static_cast<DWORD>(static_cast<ULONGLONG>(TheFile.size) >> 32);
	LastError = NO_ERROR;
	return static_cast<DWORD>(TheFile.size);
}
// Nobody can tell of writers: -c waits for stillness. A look that reads
// shares everything, and opens as a stamp's look does.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD, DWORD share, void *, DWORD, DWORD, HANDLE)
{
	if (std::string(path) == NULL_DEVICE)
		return OPENED;
	if (share & FILE_SHARE_WRITE)
		return _lopen(path, OF_READ) == HFILE_ERROR ? INVALID_HANDLE_VALUE : OPENED;
	LastError = ERROR_NOT_SUPPORTED;
	return INVALID_HANDLE_VALUE;
}
BOOL WINAPI GetFileInformationByHandle(HANDLE, BY_HANDLE_FILE_INFORMATION *info)
{
	*info = {};
	info->nFileIndexLow = TheFile.index;
	return TRUE;
}
DWORD WINAPI SetFilePointer(HANDLE, LONG low, LONG *, DWORD)
{
	ReadAt = static_cast<DWORD>(low);
	LastError = NO_ERROR;
	return static_cast<DWORD>(low);
}
BOOL WINAPI ReadFile(HANDLE, void *to, DWORD size, DWORD *read, void *)
{
	const size_t left = ReadAt < TheFile.data.size() ? TheFile.data.size() - ReadAt : 0;
	*read = static_cast<DWORD>(left < size ? left : size);
	memcpy(to, TheFile.data.data() + ReadAt, *read);
	ReadAt += *read;
	return TRUE;
}
// A wait lasts as long as asked, from its call, or until the next change.
DWORD WINAPI WaitForSingleObject(HANDLE, DWORD ms)
{
	const ULONGLONG until = ms == INFINITE ? ~0ull : Us + ms * 1000ull;
	if (!Changes.empty() && Changes.front().at <= until) {
		Us = Changes.front().at > Us ? Changes.front().at : Us;
		Changes.front().apply();
		Changes.erase(Changes.begin());
		return WAIT_OBJECT_0;
	}
	if (ms == INFINITE)
		return WAIT_FAILED;  // nothing more will come: the case is over
	Us = until;
	return WAIT_TIMEOUT;
}
}

namespace {

void Write(ULONGLONG time, LONGLONG size)
{
	TheFile.exists = true;
	TheFile.time = time;
	TheFile.size = size;
}

std::function<void()> Written(ULONGLONG time, LONGLONG size) { return [=] { Write(time, size); }; }
std::function<void()> Denied(bool denied) { return [=] { TheFile.denied = denied; }; }

// The file's data as a write leaves it, in a file of this identity.
void Hold(ULONGLONG time, const std::string &data, DWORD index = 1)
{
	Write(time, static_cast<LONGLONG>(data.size()));
	TheFile.data = data;
	TheFile.index = index;
}
std::function<void()> Holding(ULONGLONG time, const std::string &data, DWORD index = 1)
{
	return [=] { Hold(time, data, index); };
}

class EndRule : public testing::Test {
protected:
	void SetUp() override
	{
		TheFile = File{};
		Changes.clear();
		Us = 0;
		StepUs = 1;
		EndIfPresent = EndIfComplete = FALSE;
		BoundMs = NO_BOUND;
		SettleMs = 0;
		MatchLength = 0;
		StartClock();
	}
	WaitEnd Run() { return WaitForChange("out.txt"); }
};

// However the last change falls between two ticks, the end comes no sooner
// than the quiet period after it: asked for with -s, and -c's own second
// where nobody can tell of writers.
TEST_F(EndRule, TheQuietPeriodIsNeverShort)
{
	struct {
		const char *name;
		BOOL complete;
		ULONGLONG settle;
	} periods[] = {{"settle 5 ms", FALSE, 5}, {"settle 10 ms", FALSE, 10}, {"complete", TRUE, 0}};
	for (const auto &p : periods)
		for (ULONGLONG phase = 0; phase < 1000; phase++) {
			SetUp();
			EndIfComplete = p.complete;
			SettleMs = p.settle;
			const ULONGLONG written = 5000 + phase;
			Changes = {{written, Written(1, 4)}};
			ASSERT_EQ(Run(), CHANGED) << p.name;
			const ULONGLONG quiet = p.complete ? COMPLETE_QUIET_MS : p.settle;
			EXPECT_GE(Us - written, quiet * 1000) << p.name << ", written at " << written << " us";
		}
}

// A look that cannot read the stamp is neither a change nor a baseline.
struct Permission {
	const char *name;
	std::function<void()> before;
	std::vector<Change> changes;
	WaitEnd end;  // UNWATCHABLE: still waiting once the changes are over
	friend void PrintTo(const Permission &p, std::ostream *os) { *os << p.name; }
};

const Permission Permissions[] = {
	{"taken_and_given_back", [] { Write(1, 4); }, {{1000, Denied(true)}, {2000, Denied(false)}}, UNWATCHABLE},
	{"taken_written_given_back", [] { Write(1, 4); },
	 {{1000, Denied(true)}, {2000, Written(2, 8)}, {3000, Denied(false)}}, CHANGED},
	{"unreadable_from_the_start", [] { Write(1, 4); TheFile.denied = true; }, {{1000, Denied(false)}}, CHANGED},
	{"emptied_while_taken", [] { Write(1, 4); },
	 {{1000, Denied(true)}, {2000, Written(2, 0)}, {3000, Denied(false)}, {4000, Written(1, 4)}}, CHANGED},
};

class Unreadable : public EndRule, public testing::WithParamInterface<Permission> {};

TEST_P(Unreadable, IsNoChange)
{
	const Permission &p = GetParam();
	p.before();
	Changes = p.changes;
	EXPECT_EQ(Run(), p.end);
}

INSTANTIATE_TEST_SUITE_P(Stamps, Unreadable, testing::ValuesIn(Permissions),
			 [](const auto &i) { return std::string(i.param.name); });

// The text counts only in data written after the start, read on from where
// the last look ended; another file, or one rewritten, is searched whole.
struct Log {
	const char *name;
	std::function<void()> before;
	std::vector<Change> changes;
	WaitEnd end;  // UNWATCHABLE: still waiting once the changes are over
	BOOL present = FALSE;
	friend void PrintTo(const Log &l, std::ostream *os) { *os << l.name; }
};

const std::string Big(70000, '.');

const Log Logs[] = {
	{"old_text_then_other_lines", [] { Hold(1, "ready\n"); }, {{1000, Holding(2, "ready\nmore\n")}}, UNWATCHABLE},
	{"halves_across_looks", [] { Hold(1, "go\n"); },
	 {{1000, Holding(2, "go\nrea")}, {2000, Holding(3, "go\nready\n")}}, CHANGED},
	{"another_file_of_the_same_size", [] { Hold(1, "ready\n"); }, {{1000, Holding(2, "ready\n", 2)}}, CHANGED},
	{"rewritten_in_place", [] { Hold(1, "ready\n"); }, {{1000, Holding(2, "ready\n")}}, CHANGED},
	{"rewritten_longer", [] { Hold(1, "ready!\n"); }, {{1000, Holding(2, "ready?\nmore\n")}}, CHANGED},
	{"unreadable_at_the_start",
	 [] {
		 Hold(1, "ready\n");
		 TheFile.denied = true;
	 },
	 {{1000, Denied(false)}, {2000, Holding(2, "ready\nmore\n")}}, UNWATCHABLE},
	{"passed_over_long_log", [] { Hold(1, "ready\n" + Big); }, {{1000, Holding(2, "ready\n" + Big + "x")}},
	 UNWATCHABLE},
	{"text_across_two_pieces", [] { Hold(1, ""); }, {{1000, Holding(2, std::string(65534, '.') + "ready")}},
	 CHANGED},
	{"present_text_there", [] { Hold(1, Big + "ready\n"); }, {}, CHANGED, TRUE},
};

class Logged : public EndRule, public testing::WithParamInterface<Log> {};

TEST_P(Logged, TextCountsInNewDataOnly)
{
	const Log &l = GetParam();
	MatchText = "ready";
	MatchLength = 5;
	EndIfPresent = l.present;
	PrepareSearch();
	l.before();
	Changes = l.changes;
	EXPECT_EQ(Run(), l.end);
}

INSTANTIATE_TEST_SUITE_P(Search, Logged, testing::ValuesIn(Logs), [](const auto &i) { return std::string(i.param.name); });

// The two-way search against the plainest one, over texts whose
// repetitions its shifts must not skip past.
TEST(Search, FindsWhatAPlainSearchFinds)
{
	std::mt19937 random(1);
	for (int round = 0; round < 200000; round++) {
		std::string text(1 + random() % 9, 'a'), data(random() % 40, 'a');
		for (char &c : text)
			c = static_cast<char>('a' + random() % 2);
		for (char &c : data)
			c = static_cast<char>('a' + random() % (round % 2 ? 2 : 3));
		MatchText = text.c_str();
		MatchLength = static_cast<int>(text.size());
		PrepareSearch();
		ASSERT_EQ(HoldsText(data.data(), static_cast<int>(data.size())), data.find(text) != std::string::npos)
			<< "\"" << text << "\" in \"" << data << "\"";
	}
}

}  // namespace
