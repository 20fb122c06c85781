#pragma once

// Keeps the graphics drivers loaded so far (Mesa's DRI drivers, *_dri.so) in memory to the
// process's end. Call it before the application object is destroyed.
//
// A DRI driver keeps tables it fills once per process in its own globals and never frees them
// (on AMD Zen processors, the layout of the CPU's L3 caches). On Wayland Qt initialises EGL even
// for a raster window and terminates it with the application object, which unloads the driver: the
// tables are then left with nothing pointing at them, and LeakSanitizer reports them at exit as a
// leak from an unknown module. Kept loaded, they stay reachable, as in any program that does not
// tear EGL down before it exits.
void KeepGraphicsDriversLoaded();
