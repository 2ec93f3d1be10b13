// The main of the Windows test programs. Under wine on qemu-i386 a program has been seen to print
// all its results and then never end, waiting in the process exit that runs every library's
// detach notification and the C runtime's exit handlers. Those have nothing left to prove once
// every test has run (the tests that need a library's detach call FreeLibrary themselves), so
// the program flushes its output and ends itself with its result at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
