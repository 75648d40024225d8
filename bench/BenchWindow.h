#pragma once
// The desktop program's main window as the window benchmarks start it: the
// core's hooks handed to Qt, the window shown and exposed with its GL view.

class CMainFrame;

// Shows `frame`; false, with a line naming `program` on stderr, when it has
// no GL view (no display) or never shows.
bool showBenchWindow(CMainFrame& frame, const char* program);
