#pragma once
// The one failure type of everything above the drawing layer (rt::Error, a
// run-time error number, its description and the source that raised it: see
// lienzo/error.h), the catalogue of numbers and the ways failures become one.
#include <cstdint>
#include <string>

#include "lienzo/error.h"

namespace lienzo::rt {

// The run-time error numbers of every layer; DescribeError holds their texts.
// (The control's own errors, numbered from the object-error base, are its
// business: control/.)
namespace err {
inline constexpr int32_t kInvalidCall = 5;             // "Invalid procedure call or argument"
inline constexpr int32_t kOverflow = 6;                // "Overflow"
inline constexpr int32_t kOutOfMemory = 7;             // "Out of memory"
inline constexpr int32_t kSubscript = 9;               // "Subscript out of range"
inline constexpr int32_t kTypeMismatch = 13;           // "Type mismatch"
inline constexpr int32_t kInternal = 51;               // "Internal error"
inline constexpr int32_t kBadFileName = 52;            // "Bad file name or number"
inline constexpr int32_t kFileNotFound = 53;           // "File not found"
inline constexpr int32_t kBadFileMode = 54;            // "Bad file mode"
inline constexpr int32_t kDeviceIo = 57;               // "Device I/O error"
inline constexpr int32_t kPathAccess = 75;             // "Path/File access error"
inline constexpr int32_t kInvalidPropertyValue = 380;  // "Invalid property value"
inline constexpr int32_t kReadOnlyProperty = 383;      // "Property is read-only"
inline constexpr int32_t kObjectRequired = 424;        // "Object required"
inline constexpr int32_t kCantCreateObject = 429;      // "ActiveX component can't create object"
inline constexpr int32_t kNoSuchMethod = 438;    // "Object doesn't support this property or method"
inline constexpr int32_t kArgNotOptional = 449;  // "Argument not optional"
// "Wrong number of arguments or invalid property assignment"
inline constexpr int32_t kWrongArgumentCount = 450;
inline constexpr int32_t kInvalidPicture = 481;    // "Invalid picture"
inline constexpr int32_t kStillExecuting = 35764;  // "Still executing last request"
}  // namespace err

// The standard description of a run-time error number ("Application-defined or
// object-defined error" for numbers it does not know).
std::string DescribeError(int32_t number);

// The number for a failed system call's errno: 53 when nothing is at the path
// (a missing folder on the way included), 75 when it may not be used (no
// permission, a folder, a symlink refused, a name too long), 57 for a device
// that fails or is full, 7 for no memory; `fallback` for anything else.
int32_t ErrnoNumber(int errnum, int32_t fallback);

// What a boundary that must not let an exception pass (dispatch, the control's
// notification handlers, the message loop) reports for the one it caught. Call
// it only inside a catch block. An rt::Error stays as it is, except that the
// number 0, which would read as success, becomes 5 (with 5's text when it had
// none); std::bad_alloc is 7 "Out of memory"; any other std::exception is 51
// "Internal error: <what()>"; anything else 51 "Internal error". `source` is
// the source of the last three. Building the report may itself throw
// std::bad_alloc when no memory is left.
Error CaughtError(const std::string& source = "Lienzo");

// Throws the standard error for `number`.
[[noreturn]] void Raise(int32_t number);
[[noreturn]] void Raise(int32_t number, std::string description, std::string source = "Lienzo");

// The last resort for a failure that no caller and no site can receive: one
// line on stderr, "lienzo: unhandled error NUMBER (DESCRIPTION) from SOURCE",
// so a host's log stays readable and every such line reads alike.
void WriteFailureLine(const Error& error) noexcept;

}  // namespace lienzo::rt
