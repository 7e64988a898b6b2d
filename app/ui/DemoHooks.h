#pragma once
// Hooks for scripts/demo and the program tests on a machine without a display
// (Xvfb has no window manager, so nobody draws frames or clicks):
//   TIVRA_SHOW=graph,viewer           opens these windows at start, as the
//                                      menu commands do
//   TIVRA_SHOW=...,readout             the pointer over the graph's chart
//                                      before the picture (its readout shown)
//   TIVRA_SHOW=...,autoconfig,archive,archiveparams
//                                      once the link is up, one after another:
//                                      "Автонастройка" in the connection
//                                      dialog, the graph's "Прием архива" and
//                                      "Настройка архива"
//   TIVRA_TYPE=<n>, TIVRA_BAUD=<speed> pick the device type n (from 1) and the
//                                      line speed in the connection dialog at
//                                      start, as a user does there
//   TIVRA_EXIT_AFTER_ARCHIVE=1         closes the main panel when the download
//                                      ends (its outcome and time go to stderr)
//   TIVRA_SCREENSHOT=<file.png>:<s>   after s seconds pictures every shown
//                                      window at its place, then closes the
//                                      main panel through its window
class ProgramWindows;

void applyDemoHooks(ProgramWindows &windows);
