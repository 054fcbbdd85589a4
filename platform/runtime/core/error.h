#pragma once
// The one failure type of everything above the drawing layer: a run-time error
// number, its description and the source that raised it.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace lienzo::rt {

// Run-time error numbers used across the project.
namespace err {
inline constexpr int32_t kInvalidCall = 5;             // "Invalid procedure call or argument"
inline constexpr int32_t kOverflow = 6;                // "Overflow"
inline constexpr int32_t kOutOfMemory = 7;             // "Out of memory"
inline constexpr int32_t kSubscript = 9;               // "Subscript out of range"
inline constexpr int32_t kTypeMismatch = 13;           // "Type mismatch"
inline constexpr int32_t kBadFileName = 52;            // "Bad file name or number"
inline constexpr int32_t kBadFileMode = 54;            // "Bad file mode"
inline constexpr int32_t kFileNotFound = 53;           // "File not found"
inline constexpr int32_t kDeviceIo = 57;               // "Device I/O error"
inline constexpr int32_t kPathAccess = 75;             // "Path/File access error"
inline constexpr int32_t kPathNotFound = 76;           // "Path not found"
inline constexpr int32_t kInvalidPropertyValue = 380;  // "Invalid property value"
inline constexpr int32_t kObjectRequired = 424;        // "Object required"
inline constexpr int32_t kNoSuchMethod = 438;    // "Object doesn't support this property or method"
inline constexpr int32_t kArgNotOptional = 449;  // "Argument not optional"
inline constexpr int32_t kInvalidPicture = 481;  // "Invalid picture"
}  // namespace err

// The standard description of a run-time error number ("Application-defined or
// object-defined error" for numbers it does not know).
std::string DescribeError(int32_t number);

class Error : public std::runtime_error {
 public:
  Error(int32_t number, std::string description, std::string source = "Lienzo");
  // An error with its standard description.
  explicit Error(int32_t number);

  int32_t number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }
  const std::string& source() const noexcept { return source_; }

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
};

// Throws the standard error for `number`.
[[noreturn]] void Raise(int32_t number);
[[noreturn]] void Raise(int32_t number, std::string description, std::string source = "Lienzo");

}  // namespace lienzo::rt
