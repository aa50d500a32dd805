#pragma once
// A stand-in driver for the few GL calls whose order and absence are the behaviour under
// test (which objects a render target deletes, and when it makes no call at all). It loads
// the gl3/gl11 tables with recording functions for those names only; every call appends
// one line such as "DeleteFramebuffers 3" to recorded_gl_calls(). Names are handed out from 1 up.
#include <string>
#include <vector>

void install_recording_gl();
// Whether programs link (true after install_recording_gl); shaders always compile.
bool& recording_gl_link_succeeds();
std::vector<std::string>& recorded_gl_calls();
