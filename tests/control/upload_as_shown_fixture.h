#pragma once
// What the uploadAsShown tests share: the capturing route of the fault server
// as the upload address (it answers with the request's own body, so the
// stored reply is exactly what was sent), the user's steps, and the source
// pictures' pixels and metadata.
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/control/network_fixture.h"
#include "tests/support/picture_codecs.h"

namespace lienzo::testing {

// A way the user turns the picture: a menu item by name, or rotate's text.
struct Step {
  enum { Menu, Rotate } by;
  const char* name;
};

// A gradient that tells every turn and mirror apart, with a fine checker on
// top so the blocks carry high frequencies too.
inline uint32_t Textured(int32_t x, int32_t y) {
  const uint32_t r = static_cast<uint32_t>(x * 255 / 63) & 0xFF;
  const uint32_t g = static_cast<uint32_t>(y * 255 / 47) & 0xFF;
  const uint32_t b = ((x / 3 + y / 3) % 2) ? 200u : 40u;
  return r << 16 | g << 8 | b;
}

// Smooth only: what survives being encoded twice with little change.
inline uint32_t Smooth(int32_t x, int32_t y) {
  return static_cast<uint32_t>((x * 4) & 0xFF) << 16 | static_cast<uint32_t>((y * 4) & 0xFF) << 8 |
         static_cast<uint32_t>((x + y) & 0xFF);
}

inline const char* const kMake = "Lienzo test camera";

// Segments every source JPEG carries: EXIF, XMP, an ICC-like APP2, a comment.
inline std::vector<std::string> Metadata(int orientation, bool bigEndian = false) {
  return {ExifSegment(orientation, kMake, bigEndian),
          MarkerSegment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>"),
          MarkerSegment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(40, 'p')),
          MarkerSegment(0xFE, "shot for the as-shown tests")};
}

inline std::map<std::string, std::string> ParseReply(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

class UploadAsShownTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    capture_.emplace(TestServer::Fault());
  }
  void TearDown() override {
    capture_.reset();
    EXPECT_EQ(LeftoverFiles(), std::vector<std::string>{}) << "a turned file was left behind";
    NetworkTest::TearDown();
  }

  // Shows `path` with the capturing server as the upload address.
  void Show(const std::string& path, bool trace = false) {
    std::map<std::string, std::string> props{{"path", path},
                                             {"uploadURL", capture_->Url("/mirror")}};
    if (trace) props["debug"] = "True";
    Deliver(props);
  }
  void Apply(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (s.by == Step::Menu) {
        site_.popupChoice = s.name;
        control().MouseUp(2, 5, 5);
      } else {
        ASSERT_TRUE(control().Call("rotate", {rt::Variant(s.name)}).ok());
      }
    }
  }
  // The whole request body the method sent.
  std::string Sent(const char* method) {
    const rt::InvokeResult r = control().Call(method);
    EXPECT_TRUE(r.ok()) << r.number << " " << r.description;
    return DownloadExists() ? ReadFileBytes(DownloadFile()) : std::string();
  }
  // Files in the control's folder other than the sources and the reply.
  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.find("as-shown") != std::string::npos) names.push_back(n);
    }
    closedir(d);
    return names;
  }

  std::optional<TestServer> capture_;
};

using enum Op;
inline const Step kR90{Step::Menu, "r90"}, kR180{Step::Menu, "r180"}, kR270{Step::Menu, "r270"},
    kHorizontal{Step::Menu, "horizontal"}, kVertical{Step::Menu, "vertical"};
inline Step Rotate(const char* text) {
  return {Step::Rotate, text};
}

}  // namespace lienzo::testing
