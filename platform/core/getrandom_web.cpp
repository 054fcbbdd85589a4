// getrandom() for a web page, where emscripten's C library offers only
// getentropy() (the browser's crypto.getRandomValues). The run time asks for
// a few bytes at a time (temporary file names).
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

// emscripten's own <sys/random.h> declares only getentropy().
extern "C" int getentropy(void* buffer, size_t length);

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned /*flags*/) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const size_t piece = length - done < 256 ? length - done : 256;  // getentropy's limit
    if (getentropy(out + done, piece) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += piece;
  }
  return static_cast<ssize_t>(done);
}
