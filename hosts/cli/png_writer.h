#pragma once
#include <string>

#include "platform/runtime/automation/ole_control.h"

namespace lienzo::cli {

// Writes the snapshot as an 8-bit RGB PNG; false (with errno-style reason in
// `why`) when the file cannot be written.
bool WritePng(const std::string& path, const rt::Snapshot& shot, std::string* why);

}  // namespace lienzo::cli
