#pragma once
// Runs the real `lienzo` binary as a user would: its exit code, what it wrote
// on stdout and stderr, or what a terminal showed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lienzo::cli {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  // Set (or, with a value of nullptr, removed) in the program's environment.
  std::vector<std::pair<std::string, const char*>> env;
  // Run as the unprivileged user "nobody" when the test runs as root, so
  // that file permissions apply; the files it needs must be open to others.
  bool unprivileged = false;
  // Where the program's standard output goes: a file in the test's folder,
  // a device that is always full, or nowhere (the descriptor closed).
  enum class Stdout { File, Full, Closed };
  Stdout stdoutTo = Stdout::File;
};

// Runs lienzo with `args`; stdout and stderr go to files in `dir`, and
// XDG_CACHE_HOME is `dir`/.cache unless `options` sets it.
RunResult Lienzo(const lienzo::testing::TempDir& dir, std::vector<std::string> args,
                 const RunOptions& options = {});

// Whether a run with `unprivileged` set can start lienzo at all: a build in
// a folder only its owner may enter (as `mktemp -d` makes) cannot.
bool UnprivilegedCanRunLienzo();

// Runs lienzo with its stderr on a pseudo-terminal and returns everything the
// terminal received; `exitCode`, when given, receives the exit code.
std::string LienzoOnTerminal(std::vector<std::string> args, int* exitCode = nullptr);

struct Png {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB
};
// The pixels of a PNG file, or of PNG bytes; empty when unreadable.
Png ReadPng(const std::string& path);
Png ReadPngBytes(const std::string& bytes);

}  // namespace lienzo::cli
