#pragma once
// Hooks for scripts/demo and the program tests on a machine without a display
// (Xvfb has no window manager, so nobody draws frames or clicks):
//   TIVRA_SHOW=graph,viewer           opens these windows at start, as the
//                                      menu commands do
//   TIVRA_SCREENSHOT=<file.png>:<s>   after s seconds pictures every shown
//                                      window at its place, then closes the
//                                      main panel through its window
class ProgramWindows;

void applyDemoHooks(ProgramWindows &windows);
