// What a test starts is ended however its case ends. A program a test starts runs in a
// process group of its own, with whatever it starts in turn, and the group is recorded here
// until the test has ended and reaped it. The end of each case kills the groups it left; a
// keeper process, started with the test program, kills those still recorded when the test
// program itself ends in any way (the case watchdog, a crash, CTest's time-out killing it).
// Every process of the test program carries QV_TEST_TREE (the build tree) in the
// environment it started with (the test program starts again with it when it lacks it), so
// that the suite's end can find any left running in /proc/<pid>/environ.
#pragma once

#include <sys/types.h>

namespace qvtest {

// Once, at the test program's start, before any thread: starts the program again (with
// `argv`) when its environment lacks the mark, then starts the keeper.
void StartProcessKeeper(char** argv);

// A process group the test started (`group` is its leader's pid), until it is forgotten.
void RecordProcessGroup(pid_t group);
void ForgetProcessGroup(pid_t group);

// Kills every recorded group (for a test program about to end at once).
void KillRecordedProcessGroups();
// Kills every recorded group, reaps the leaders and forgets them: what the end of a case
// does with what it left. Gives how many there were.
int EndRecordedProcessGroups();

}  // namespace qvtest
