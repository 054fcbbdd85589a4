#pragma once
// The headless host's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/snapshot_file.h"

namespace lienzo::cli {

struct Step {
  enum class Kind { Call, Click, Save };
  Kind kind = Kind::Call;
  std::string method;  // Call: the method's name
  bool hasArgument = false;
  std::string argument;  // Call: the text after the first blank, blanks included
  std::string target;    // Click: item name or caption; Save: the file, "-" for stdout
  hosts::SnapshotFormat format = hosts::SnapshotFormat::Png;  // Save: by the extension
};

struct Options {
  enum class Mode { Run, Typelib, Help, Version };
  Mode mode = Mode::Run;
  int32_t width = 333;
  int32_t height = 255;
  std::string folder;  // empty: the user's cache folder (hosts/common/user_cache_folder.h)
  bool propertiesFirst = false;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<Step> steps;
  // The transfer component's time-outs in seconds; unset: its own defaults.
  std::optional<int32_t> timeoutSeconds;         // no byte moved for this long
  std::optional<int32_t> connectTimeoutSeconds;  // name lookup, connection, TLS
  // The most threads a picture is decoded on; unset: one per core.
  std::optional<int32_t> threads;
};

// The options, or the reason the command line is bad.
struct ParseResult {
  std::optional<Options> options;
  std::string error;
};
ParseResult ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;
// --help: the usage, what each option does and the exit codes.
extern const char* const kHelp;

}  // namespace lienzo::cli
