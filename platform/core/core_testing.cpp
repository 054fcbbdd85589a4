/*
 * Switches a global flag that PendingFile keeps in its detail namespace.
 */
#include "platform/core/core_testing.h"

#include "platform/core/pending_file.h"

namespace lienzo::rt::testing {

void UsePartNames(bool on) {
  detail::g_pendingFilesUsePartNames = on;
}

}  // namespace lienzo::rt::testing
