/*
 * Turns run-time error numbers, errno values and caught exceptions into the one Error type, and
 * throws or prints it. DescribeError supplies the standard texts to the short Error constructor
 * and to CaughtError, so a number added to the catalogue needs a case there or it reads as the
 * generic application-defined text. Nothing here keeps state between calls.
 */
#include "platform/core/error.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

namespace lienzo::rt {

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
    case err::kInternal:
      return "Internal error";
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
    case err::kInvalidPropertyValue:
      return "Invalid property value";
    case err::kReadOnlyProperty:
      return "Property is read-only";
    case err::kObjectRequired:
      return "Object required";
    case err::kCantCreateObject:
      return "ActiveX component can't create object";
    case err::kNoSuchMethod:
      return "Object doesn't support this property or method";
    case err::kArgNotOptional:
      return "Argument not optional";
    case err::kWrongArgumentCount:
      return "Wrong number of arguments or invalid property assignment";
    case err::kInvalidPicture:
      return "Invalid picture";
    case err::kStillExecuting:
      return "Still executing last request";
    default:
      return "Application-defined or object-defined error";
  }
}

int32_t ErrnoNumber(int errnum, int32_t fallback) {
  switch (errnum) {
    // ENOTDIR means that a middle part of the path is no folder: opening /a/b/c where b is a plain
    // file gives 53, as nothing can lie there.
    case ENOENT:
    case ENOTDIR:
      return err::kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    // Linux reports ELOOP when O_NOFOLLOW meets a symlink, so BinaryFile::OpenRead gets its 75 for
    // a refused link here.
    case ELOOP:
    case EROFS:
    case ETXTBSY:
    case EEXIST:
    case ENAMETOOLONG:
      return err::kPathAccess;
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return err::kDeviceIo;
    case ENOMEM:
      return err::kOutOfMemory;
    default:
      return fallback;
  }
}

Error CaughtError(const std::string& source) {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type; with
    // none in flight, a bare throw ends the program.
    throw;
  } catch (const Error& e) {
    // Error is itself a std::runtime_error, so this handler must stand before the std::exception
    // one, which would turn its number into 51.
    if (e.number() != 0) return e;
    return Error(err::kInvalidCall,
                 e.description().empty() ? DescribeError(err::kInvalidCall) : e.description(),
                 e.source());
  } catch (const std::bad_alloc&) {
    return Error(err::kOutOfMemory, DescribeError(err::kOutOfMemory), source);
  } catch (const std::exception& e) {
    return Error(err::kInternal, DescribeError(err::kInternal) + ": " + e.what(), source);
  } catch (...) {
    return Error(err::kInternal, DescribeError(err::kInternal), source);
  }
}

// The base is built before the members, so it copies the description before description_ takes it
// by move.
Error::Error(int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

Error::Error(int32_t number) : Error(number, DescribeError(number)) {}

void Raise(int32_t number) {
  throw Error(number);
}

void Raise(int32_t number, std::string description, std::string source) {
  throw Error(number, std::move(description), std::move(source));
}

void WriteFailureLine(const Error& error) noexcept {
  std::fprintf(stderr, "lienzo: unhandled error %d (%s) from %s\n",
               static_cast<int>(error.number()), error.description().c_str(),
               error.source().c_str());
}

}  // namespace lienzo::rt
