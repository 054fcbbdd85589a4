/*
 * Formats a Guid as text that Guid::Parse reads back to the same value.
 */
#include "platform/core/guid.h"

#include <cstdio>

namespace lienzo::rt {

std::string Guid::ToString() const {
  // 32 hex digits, 4 hyphens, 2 braces and the terminating zero.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                data4[5], data4[6], data4[7]);
  return buf;
}

}  // namespace lienzo::rt
