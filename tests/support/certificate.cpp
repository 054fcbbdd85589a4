/*
 * Runs openssl through the shell with its output discarded, so the exit status alone tells whether
 * it worked.
 */
#include "tests/support/certificate.h"

#include <sys/wait.h>

#include <cstdlib>

namespace lienzo::testing {

bool MakeCertificate(const TempDir& dir, const std::string& stem, const std::string& names) {
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
      "/CN=lienzo-test"
      " -addext subjectAltName=" +
      names + " -keyout " + dir.File(stem + ".key") + " -out " + dir.File(stem + ".pem") +
      " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  // std::system gives -1 when no child could be started, otherwise a wait status to decode.
  return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

}  // namespace lienzo::testing
