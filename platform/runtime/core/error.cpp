/*
 * Pairs each run-time error number with its standard description and throws the two as an Error.
 * Both forms of Raise end in the same constructor; the short one has DescribeError supply the
 * text.
 */
#include "platform/runtime/core/error.h"

#include <utility>

namespace lienzo::rt {

// Callers also use this text as the start of a longer message, so it has no closing punctuation.
// An unlisted number gets the general text rather than a failure.
std::string DescribeError(int32_t number) {
  switch (number) {
    case err::kInvalidCall:
      return "Invalid procedure call or argument";
    case err::kOverflow:
      return "Overflow";
    case err::kOutOfMemory:
      return "Out of memory";
    case err::kSubscript:
      return "Subscript out of range";
    case err::kTypeMismatch:
      return "Type mismatch";
    case err::kBadFileName:
      return "Bad file name or number";
    case err::kFileNotFound:
      return "File not found";
    case err::kBadFileMode:
      return "Bad file mode";
    case err::kDeviceIo:
      return "Device I/O error";
    case err::kPathAccess:
      return "Path/File access error";
    case err::kPathNotFound:
      return "Path not found";
    case err::kInvalidPropertyValue:
      return "Invalid property value";
    case err::kObjectRequired:
      return "Object required";
    case err::kNoSuchMethod:
      return "Object doesn't support this property or method";
    case err::kArgNotOptional:
      return "Argument not optional";
    case err::kInvalidPicture:
      return "Invalid picture";
    default:
      return "Application-defined or object-defined error";
  }
}

// The base class is initialised first and copies description, so the later move into description_
// still finds it whole. what() and description() therefore give the same text.
Error::Error(int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

// Delegates to the constructor above, so source takes its default.
Error::Error(int32_t number) : Error(number, DescribeError(number)) {}

void Raise(int32_t number) {
  throw Error(number);
}

void Raise(int32_t number, std::string description, std::string source) {
  throw Error(number, std::move(description), std::move(source));
}

}  // namespace lienzo::rt
