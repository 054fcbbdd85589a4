// How far the shown picture of a shrink-on-load is from the exact one (loaded
// whole at the smaller scale, and streamed into the shown size as the control
// loads it), and how far the peers' outputs are: the exact one is the full
// decode averaged to the shown size (HALFTONE, as the control shows it); each
// other is compared with it channel by channel, as the largest and the mean
// absolute difference.
//
//   bench_shrink_exactness PHOTO WxH [PEER.ppm]...
//
// PEER.ppm: another tool's picture of PHOTO at WxH, as binary PPM (P6, 8 bits).
// Prints one line per picture: name, max, mean.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/support/shown_pixels.h"

namespace {

using namespace lienzo;

// RGB bytes of the picture averaged to w x h.
std::vector<uint8_t> Shown(gdi::HBITMAP picture, int32_t w, int32_t h) {
  const std::vector<uint8_t> bgrx = lienzo::testing::Shown(picture, w, h);
  std::vector<uint8_t> rgb;
  rgb.reserve(bgrx.size() / 4 * 3);
  for (size_t i = 0; i + 3 < bgrx.size(); i += 4)
    rgb.insert(rgb.end(), {bgrx[i + 2], bgrx[i + 1], bgrx[i]});
  return rgb;
}

bool ReadPpm(const std::string& path, int32_t w, int32_t h, std::vector<uint8_t>* rgb) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int32_t pw = 0, ph = 0, maxval = 0;
  in >> magic;
  // Header fields may be separated by comment lines ("#vips2ppm ...").
  auto field = [&in](int32_t* v) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> *v;
  };
  field(&pw);
  field(&ph);
  field(&maxval);
  in.get();
  if (!in || magic != "P6" || pw != w || ph != h || maxval != 255) return false;
  rgb->assign(static_cast<size_t>(w) * h * 3, 0);
  in.read(reinterpret_cast<char*>(rgb->data()), static_cast<std::streamsize>(rgb->size()));
  return static_cast<bool>(in);
}

void Report(const char* name, const std::vector<uint8_t>& exact, const std::vector<uint8_t>& got) {
  if (got.size() != exact.size()) {
    std::printf("%-40s size differs\n", name);
    return;
  }
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < exact.size(); ++i) {
    const int d = std::abs(int{exact[i]} - int{got[i]});
    worst = d > worst ? d : worst;
    sum += d;
  }
  std::printf("%-40s max %3d  mean %.3f\n", name, worst, sum / static_cast<double>(exact.size()));
}

}  // namespace

int main(int argc, char** argv) {
  int32_t w = 0, h = 0;
  if (argc < 3 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
    std::fprintf(stderr, "usage: bench_shrink_exactness PHOTO WxH [PEER.ppm]...\n");
    return 2;
  }
  try {
    std::vector<uint8_t> exact;
    {
      const ole::PicturePtr full = rt::LoadPicture(argv[1]);
      exact = Shown(full->Handle(), w, h);
    }
    {
      const ole::PicturePtr shrunk = rt::LoadPicture(argv[1], {w, h});
      Report("Lienzo (shrink on load)", exact, Shown(shrunk->Handle(), w, h));
    }
    {
      // As the control loads it: the same decode, its rows averaged as they come.
      const ole::PicturePtr shown = rt::LoadPicture(argv[1], {w, h, true});
      Report("Lienzo (rows averaged as decoded)", exact, Shown(shown->Handle(), w, h));
    }
    for (int i = 3; i < argc; ++i) {
      std::vector<uint8_t> peer;
      if (!ReadPpm(argv[i], w, h, &peer)) {
        std::printf("%-40s not a %dx%d P6 picture\n", argv[i], w, h);
        continue;
      }
      Report(argv[i], exact, peer);
    }
  } catch (const rt::Error& e) {
    std::fprintf(stderr, "bench_shrink_exactness: %d %s\n", e.number(), e.description().c_str());
    return 1;
  }
  return 0;
}
