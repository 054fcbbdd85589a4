#pragma once
// Test hooks of the core, in a test-only library that the shipped module
// does not link.

namespace lienzo::rt::testing {

// Makes new PendingFiles use part names, as where O_TMPFILE is missing.
void UsePartNames(bool on);

}  // namespace lienzo::rt::testing
