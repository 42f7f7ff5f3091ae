// race_test.cpp - no wake-up is lost, whenever during start-up the file is
// written.
#include "launcher.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

int Iterations()
{
	const char *n = getenv("CHANGEWAIT_SOAK");
	return n != nullptr ? atoi(n) : 200;
}

// The first write lands at a random moment of start-up. The second, once the
// program surely waits, has another size, so the file's final state differs
// from any stamp the program could have taken first: every run must end.
TEST(Race, WriteAtARandomMomentOfStartUpIsNeverLost)
{
	std::mt19937 random(12345);
	std::uniform_int_distribution<int> delay(0, 3000);
	const int n = Iterations();
	int lost = 0;
	for (int i = 0; i < n; i++) {
		TempDir dir;
		Program p({dir / "out.txt"});
		std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
		WriteText(dir / "out.txt", "first");
		if (p.WaitUntilWatching(dir.Path()))
			WriteText(dir / "out.txt", "second, longer");
		if (p.WaitForExit(20s) != 0)
			lost++;
	}
	EXPECT_EQ(lost, 0) << "of " << n << " runs";
}

bool Exchange(const std::string &a, const std::string &b)
{
	return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Ways the program runs where a look may get no descriptor of the
// directory: under a descriptor limit that leaves none beyond the
// instance's and the look's own, and under a filter that refuses O_PATH.
Target Under(const char *name, std::vector<std::string> prefix, std::string missing)
{
	Target t{name, std::move(prefix), false, std::move(missing)};
	t.command.push_back(CHANGEWAIT_BINARY);
	return t;
}

std::vector<Target> LookTargets()
{
	const bool filter = system(SECCOMP_RUN " /bin/true 2>/dev/null") == 0;
	return {LinuxTarget(),
		Under("nofile_5", {"/usr/bin/prlimit", "--nofile=5"},
		      access("/usr/bin/prlimit", X_OK) != 0 ? "prlimit (util-linux) is needed" : ""),
		Under("no_o_path", {SECCOMP_RUN, "--refuse-opath"},
		      !filter ? "no seccomp filter can be installed here"
		      : !Emulated().empty() ? "the program runs under a user-mode emulator, whose calls a filter "
					      "would judge rather than the program's"
					    : "")};
}

class Exchanged : public testing::TestWithParam<Target> {};

// The watched directory exchanged with another, whose file holds data, and
// back again, over and over while names come and go in it: a look caught
// in between reads the watched directory's file or none, never the other's.
// The program ends 1, having seen the exchange, or not at all.
TEST_P(Exchanged, ADirectoryExchangedAndBackNeverHandsTheLookAnotherFile)
{
	const Target &t = GetParam();
	if (!t.missing.empty())
		GTEST_SKIP() << t.missing;
	const int tries = 60;
	int wrong = 0;
	for (int i = 0; i < tries; i++) {
		TempDir dir;
		const std::string sub = dir / "sub", other = dir / "other", entry = dir / "sub/entry";
		ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
		ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
		WriteText(dir / "other/out.txt", "data");
		Program p(t, {dir / "sub/out.txt"});
		ASSERT_TRUE(p.WaitUntilWatching(sub));
		std::optional<int> code;
		const auto end = std::chrono::steady_clock::now() + 100ms;
		for (int k = 0; !code && std::chrono::steady_clock::now() < end; k++) {
			close(open(entry.c_str(), O_CREAT | O_WRONLY, 0644));
			unlink(entry.c_str());
			for (int swap = 0; swap < 2; swap++)
				if (!Exchange(sub, other))
					GTEST_SKIP() << "no exchanging rename here: " << strerror(errno);
			if (k % 8 == 0)
				code = p.WaitForExit(0ms);
		}
		if (p.WaitForExit(0ms) == 0)
			wrong++;
	}
	EXPECT_EQ(wrong, 0) << "of " << tries << " tries ended with the other directory's data";
}

// Started while its directory is exchanged with another, over and over:
// the file it compares with and the file it watches are in one directory,
// so the other's data never ends the wait.
TEST_P(Exchanged, AStartAmidExchangesNeverTakesTheOtherDirectorysData)
{
	const Target &t = GetParam();
	if (!t.missing.empty())
		GTEST_SKIP() << t.missing;
	TempDir dir;
	const std::string one = dir / "d1", two = dir / "d2";
	ASSERT_EQ(mkdir(one.c_str(), 0755), 0);
	ASSERT_EQ(mkdir(two.c_str(), 0755), 0);
	WriteText(one + "/f", "");
	WriteText(two + "/f", "old data");
	if (!Exchange(one, two))
		GTEST_SKIP() << "no exchanging rename here: " << strerror(errno);
	std::atomic<bool> stop{false};
	std::thread exchanger([&] {
		while (!stop)
			Exchange(one, two);
	});
	const int starts = Emulated().empty() ? 300 : 60;  // an emulator starts slowly
	int wrong = 0;
	for (int i = 0; i < starts; i++) {
		Program p(t, {"-t", "2", one + "/f"});
		if (p.WaitForExit() == 0)
			wrong++;
	}
	stop = true;
	exchanger.join();
	EXPECT_EQ(wrong, 0) << "of " << starts << " starts ended with 0";
}

INSTANTIATE_TEST_SUITE_P(Race, Exchanged, testing::ValuesIn(LookTargets()),
			 [](const auto &i) { return i.param.name; });

#ifdef ARM_RACE_SHIM
// The write falls exactly between the first stamp and the arming of the
// watch, and nothing is written after it.
TEST(Race, WriteBetweenStampAndArmingIsSeen)
{
	if (STATIC_PROGRAM)
		GTEST_SKIP() << "a static program takes no preloaded library";
	TempDir dir;
	Program p(LinuxTarget(), {dir / "out.txt"}, "",
		  {"LD_PRELOAD=" ARM_RACE_SHIM, "ARM_RACE_FILE=" + dir / "out.txt"});
	EXPECT_EQ(p.WaitForExit(20s), 0);
}

// Created there and still held by its writer when the watch is added: the
// writer's close, which ends -c, is seen.
TEST(Race, AFileCreatedAndHeldBeforeTheArmingIsFollowed)
{
	if (STATIC_PROGRAM)
		GTEST_SKIP() << "a static program takes no preloaded library";
	TempDir dir;
	Program p(LinuxTarget(), {"-c", "-t", "10", dir / "out.txt"}, "",
		  {"LD_PRELOAD=" ARM_RACE_SHIM, "ARM_RACE_FILE=" + dir / "out.txt", "ARM_RACE_HOLD=1"});
	EXPECT_EQ(p.WaitForExit(20s), 0);
}
#endif

}  // namespace
