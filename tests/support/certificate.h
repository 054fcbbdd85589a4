#pragma once
// Test certificates, made fresh by openssl for each test so that no key
// lives in the tree.
#include <string>

#include "tests/support/temp_dir.h"

namespace lienzo::testing {

// A self-signed certificate for `names` (subjectAltName syntax, e.g.
// "IP:127.0.0.1,DNS:localhost") in `stem`.pem, its key in `stem`.key, both
// in `dir`. False when openssl is missing or fails.
bool MakeCertificate(const TempDir& dir, const std::string& stem, const std::string& names);

}  // namespace lienzo::testing
