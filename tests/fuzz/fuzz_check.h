#pragma once
// A property a fuzz target checks on every input: when it does not hold, the
// input is a finding, so the process aborts with the reason (libFuzzer then keeps
// the input as a crash file).
#include <cstdio>
#include <cstdlib>
#include <string>

inline void fuzz_check(bool holds, const char* what, const std::string& detail, const char* file, int line) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken at %s:%d: %s\n%s\n", file, line, what, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition, detail) fuzz_check(static_cast<bool>(condition), #condition, (detail), __FILE__, __LINE__)
