#pragma once
// How a bulk run's process ends when it is interrupted.

// For the process, before it starts any thread: SIGINT, SIGTERM and SIGHUP
// are taken by a thread of their own, which calls cleanUp (to remove the
// temporary files that have a name, say), ends the progress bar's line, and
// ends the process by the same signal.
void EndCleanlyOnSignals(void (*cleanUp)());
