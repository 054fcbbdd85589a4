#pragma once
// What the tests of the real `lienzo` share: the support names they use and
// a fixture whose folder holds the picture they show, with the loopback kept
// off any proxy the environment names.
#include <gtest/gtest.h>

#include "tests/hosts/cli/run_lienzo.h"
#include "tests/support/bmp_file.h"
#include "tests/support/picture_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::cli {

using lienzo::testing::Bmp24;
using lienzo::testing::kFourByTwo;
using lienzo::testing::kFourByTwoTurned;
using lienzo::testing::ReadFileBytes;
using lienzo::testing::TempDir;
using lienzo::testing::TestServer;
using lienzo::testing::WriteFileBytes;

class CliTest : public lienzo::testing::PictureFolderTest {
 protected:
  using PictureFolderTest::PictureFolderTest;
  void SetUp() override { lienzo::testing::KeepLoopbackOffProxies(); }
};

}  // namespace lienzo::cli
