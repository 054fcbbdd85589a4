#include "platform/runtime/picture/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lienzo::rt::picture {

namespace {

// Closes an lcms2 profile or deletes a transform when it goes.
struct Profile {
  cmsHPROFILE handle;
  explicit Profile(cmsHPROFILE h) : handle(h) {}
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  ~Profile() {
    if (handle != nullptr) cmsCloseProfile(handle);
  }
};

struct Transform {
  cmsHTRANSFORM handle;
  explicit Transform(cmsHTRANSFORM h) : handle(h) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  ~Transform() {
    if (handle != nullptr) cmsDeleteTransform(handle);
  }
  cmsHTRANSFORM release() { return std::exchange(handle, nullptr); }
};

// The surface's colour space. Made a version 2 profile: into a version 4
// profile lcms2 compensates the black point of every perceptual conversion,
// which a browser does not do (a print profile's black would become 0).
cmsHPROFILE SrgbProfile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  if (p != nullptr) cmsSetProfileVersion(p, 2.1);
  return p;
}

cmsColorSpaceSignature SpaceOf(ColourSamples samples) {
  switch (samples) {
    case ColourSamples::kGreyBgra:
      return cmsSigGrayData;
    case ColourSamples::kCmyk:
    case ColourSamples::kInvertedCmyk:
      return cmsSigCmykData;
    case ColourSamples::kBgra:
      break;
  }
  return cmsSigRgbData;
}

cmsUInt32Number InputFormat(ColourSamples samples) {
  switch (samples) {
    case ColourSamples::kGreyBgra:
      return TYPE_GRAY_8;
    case ColourSamples::kCmyk:
      return TYPE_CMYK_8;
    case ColourSamples::kInvertedCmyk:
      return TYPE_CMYK_8_REV;
    case ColourSamples::kBgra:
      break;
  }
  return TYPE_BGRA_8;
}

// Perceptual through a lookup table where the profile has one for that
// intent (the table a browser's colour engine takes first), else relative
// colorimetric, which for a matrix-and-curves profile is the conversion it
// has.
cmsUInt32Number IntentFor(cmsHPROFILE source) {
  if (cmsIsCLUT(source, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) return INTENT_PERCEPTUAL;
  return INTENT_RELATIVE_COLORIMETRIC;
}

// Pixels to try a transform on: every level of each channel and of grey,
// and a grid of mixtures.
std::vector<uint8_t> ProbePixels() {
  std::vector<uint8_t> probe;
  for (int v = 0; v < 256; ++v)
    for (int c = 0; c < 4; ++c) {
      uint8_t px[4] = {0, 0, 0, 255};
      if (c < 3)
        px[c] = static_cast<uint8_t>(v);
      else
        px[0] = px[1] = px[2] = static_cast<uint8_t>(v);
      probe.insert(probe.end(), px, px + 4);
    }
  for (int b = 0; b < 256; b += 15)
    for (int g = 0; g < 256; g += 15)
      for (int r = 0; r < 256; r += 15) {
        const uint8_t px[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                               static_cast<uint8_t>(r), 255};
        probe.insert(probe.end(), px, px + 4);
      }
  return probe;
}

// The largest difference of a channel between two runs of BGRA pixels.
int MostApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if ((i & 3) != 3) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

struct Chromaticities {
  cmsCIExyY white;
  cmsCIExyYTRIPLE primaries;
};

constexpr Chromaticities kSrgbChromaticities{
    {0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}};

// sRGB's curve as lcms2's parametric type 4: Y = ((aX + b)^g) for X >= d, else cX.
cmsToneCurve* SrgbCurve() {
  static constexpr cmsFloat64Number kParams[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92,
                                                  0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, kParams);
}

// A profile from chromaticities and one curve for every channel (grey: the
// white point and the curve), or null. Takes the curve.
cmsHPROFILE MadeProfile(const Chromaticities& c, cmsToneCurve* curve, ColourSamples samples) {
  if (curve == nullptr) return nullptr;
  cmsHPROFILE p = nullptr;
  if (samples == ColourSamples::kGreyBgra) {
    p = cmsCreateGrayProfile(&c.white, curve);
  } else {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    p = cmsCreateRGBProfile(&c.white, &c.primaries, curves);
  }
  cmsFreeToneCurve(curve);
  return p;
}

// What a colour space made: its transform (null: none wanted or none can be
// made) and whether what declared it could be used.
struct Made {
  ColourTransformPtr transform;
  bool usable = false;
};

// The transforms of the last few colour spaces, by the bytes that declared
// them (a failed one too, as null): building one costs lcms2 more than
// converting a shown picture's rows, and the pictures of one camera or page
// share their profile. Profiles past kMaxKeyBytes are built each time.
class TransformCache {
 public:
  template <typename Make>
  Made Get(std::string key, Make&& make) {
    if (key.size() > kMaxKeyBytes) return make();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
          entries_.splice(entries_.begin(), entries_, it);
          return it->second;
        }
    }
    Made made = make();
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.emplace_front(std::move(key), made);
    if (entries_.size() > kEntries) entries_.pop_back();
    return made;
  }

 private:
  static constexpr size_t kEntries = 8;
  static constexpr size_t kMaxKeyBytes = size_t{4} << 20;
  std::mutex mutex_;
  std::list<std::pair<std::string, Made>> entries_;  // the latest first
};

TransformCache& Cache() {
  static TransformCache cache;
  return cache;
}

template <typename T>
std::string KeyOf(char kind, ColourSamples samples, const T& value) {
  std::string key{kind, static_cast<char>(samples)};
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
  return key;
}

}  // namespace

// A matrix-and-curves profile into sRGB is three curves, a matrix and
// sRGB's inverse curve. lcms2 evaluates that at some 7 ns a pixel; taken out
// as tables (the profile's own curves at the 256 levels, the matrix lcms2
// itself gives for the unit colours, sRGB's inverse at kOutLevels linear
// steps) it costs about a third, which a photograph decoded at a reduced
// scale needs, as its rows cost little more than that to decode. It is used
// only when it gives lcms2's own result within one level on every probe.
struct ColourTransform::Shaper {
  static constexpr int kOutLevels = 8192;
  // Each input channel's share of each output channel, at every level: the
  // matrix times the curve, in 1/16ths of a step of `out`, so a pixel takes
  // nine look-ups and sums and no multiplication. [out][in][level], with out
  // and in both red, green, blue.
  static constexpr int kFraction = 16;
  std::array<std::array<std::array<int32_t, 256>, 3>, 3> share{};
  std::array<uint8_t, kOutLevels + 1> out{};

  uint8_t Encode(int32_t v) const {
    return out[static_cast<size_t>(std::clamp((v + kFraction / 2) / kFraction, 0, kOutLevels))];
  }
  void Apply(uint8_t* bgra, int32_t width) const {
    for (int32_t x = 0; x < width; ++x, bgra += 4) {
      const uint8_t r = bgra[2], g = bgra[1], b = bgra[0];
      const int32_t R = share[0][0][r] + share[0][1][g] + share[0][2][b];
      const int32_t G = share[1][0][r] + share[1][1][g] + share[1][2][b];
      const int32_t B = share[2][0][r] + share[2][1][g] + share[2][2][b];
      bgra[0] = Encode(B);
      bgra[1] = Encode(G);
      bgra[2] = Encode(R);
    }
  }

  // Null when the profile is not one of curves and a matrix, or the tables
  // stray from `reference` (lcms2's 8-bit transform of the same).
  static std::unique_ptr<Shaper> Make(cmsHPROFILE source, cmsHPROFILE srgb,
                                      cmsHTRANSFORM reference) {
    if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(srgb)) return nullptr;
    auto s = std::make_unique<Shaper>();
    static constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                                   cmsSigBlueTRCTag};
    std::array<std::array<double, 256>, 3> linear{};
    for (int c = 0; c < 3; ++c) {
      const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, kCurves[c]));
      if (curve == nullptr) return nullptr;
      for (int v = 0; v < 256; ++v)
        linear[c][v] = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0));
      if (!(linear[c][255] > 0.0)) return nullptr;
    }
    // The matrix: lcms2's own unbounded conversion of full red, green and
    // blue into linear light with sRGB's primaries.
    cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
    if (one == nullptr) return nullptr;
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* ones[3] = {one, one, one};
    const Profile linearSrgb(cmsCreateRGBProfile(&white, &primaries, ones));
    cmsFreeToneCurve(one);
    if (linearSrgb.handle == nullptr) return nullptr;
    cmsSetProfileVersion(linearSrgb.handle, 2.1);
    const Transform toLinear(cmsCreateTransform(source, TYPE_RGB_DBL, linearSrgb.handle,
                                                TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    if (toLinear.handle == nullptr) return nullptr;
    const double units[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double columns[9] = {};
    cmsDoTransform(toLinear.handle, units, columns, 3);
    constexpr double kScale = double{kOutLevels} * kFraction;
    for (int c = 0; c < 3; ++c)
      for (int row = 0; row < 3; ++row) {
        const double m = columns[c * 3 + row] / linear[c][255];
        for (int v = 0; v < 256; ++v)
          s->share[row][c][v] =
              static_cast<int32_t>(std::lround(std::clamp(m * linear[c][v], -4.0, 4.0) * kScale));
      }
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    if (srgbCurve == nullptr) return nullptr;
    cmsToneCurve* inverse = cmsReverseToneCurve(srgbCurve);
    if (inverse == nullptr) return nullptr;
    for (int i = 0; i <= kOutLevels; ++i) {
      const double e = cmsEvalToneCurveFloat(
          inverse, static_cast<cmsFloat32Number>(static_cast<double>(i) / kOutLevels));
      s->out[i] = static_cast<uint8_t>(std::clamp(e * 255.0 + 0.5, 0.0, 255.0));
    }
    cmsFreeToneCurve(inverse);
    const std::vector<uint8_t> probe = ProbePixels();
    std::vector<uint8_t> theirs(probe), ours(probe);
    cmsDoTransform(reference, probe.data(), theirs.data(),
                   static_cast<cmsUInt32Number>(probe.size() / 4));
    s->Apply(ours.data(), static_cast<int32_t>(ours.size() / 4));
    if (MostApart(theirs, ours) > 1) return nullptr;
    return s;
  }
};

// A CMYK profile into sRGB is a function of four inks, which lcms2 samples
// at 17 points a side and interpolates (tetrahedrally in the last three
// inks, linearly in the first) at some 35 ns a pixel: more than the reduced
// decode of a print asset costs. The same table taken from lcms2 (its 16-bit
// result at the points) and the same interpolation, each stored byte's cell
// and fraction looked up and the tetrahedron found without a branch, cost a
// third of that. It is used only when it gives lcms2's own result within one
// level on every probe.
struct ColourTransform::InkTable {
  static constexpr int kPoints = 17;
  static constexpr int32_t kOne = 32768;  // fractions and weights in 1/32768
  // Each point's blue, green and red, the last ink fastest.
  std::vector<uint16_t> node;
  // Per ink, per stored byte: the offset in `node` of the cell's first point.
  std::array<std::array<int32_t, 256>, 4> offset{};
  // Per stored byte: where it lies between the cell's points.
  std::array<int32_t, 256> fraction{};
  std::array<int32_t, 4> step{};  // the offset of the next point of each ink

  void Convert(const uint8_t* cmyk, uint8_t* bgra, int32_t width) const {
    const int32_t dc = step[0], dm = step[1], dy = step[2], dk = step[3];
    for (int32_t x = 0; x < width; ++x, cmyk += 4, bgra += 4) {
      const uint8_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
      const uint16_t* p = node.data() + offset[0][c] + offset[1][m] + offset[2][y] + offset[3][k];
      // The tetrahedron of the last three inks: from the cell's first point
      // along the ink of the largest fraction, then the middle, then the
      // smallest. (Where fractions are equal the point between gets no
      // weight, so either order serves.)
      const int32_t fm = fraction[m], fy = fraction[y], fk = fraction[k];
      const int32_t hi = std::max(fm, std::max(fy, fk)), lo = std::min(fm, std::min(fy, fk));
      const int32_t mid = fm + fy + fk - hi - lo;
      const int32_t first = fm >= fy && fm >= fk ? dm : (fy >= fk ? dy : dk);
      const int32_t last = fm < fy && fm < fk ? dm : (fy < fk ? dy : dk);
      const int32_t o3 = dm + dy + dk, o1 = first, o2 = o3 - last;
      const auto w0 = static_cast<uint32_t>(kOne - hi), w1 = static_cast<uint32_t>(hi - mid),
                 w2 = static_cast<uint32_t>(mid - lo), w3 = static_cast<uint32_t>(lo);
      const int64_t fc = fraction[c];
      const uint16_t* q = p + dc;  // the same in the next cyan
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t a = w0 * p[ch] + w1 * p[o1 + ch] + w2 * p[o2 + ch] + w3 * p[o3 + ch];
        const uint32_t b = w0 * q[ch] + w1 * q[o1 + ch] + w2 * q[o2 + ch] + w3 * q[o3 + ch];
        const int64_t a16 = (a + kOne / 2) >> 15, b16 = (b + kOne / 2) >> 15;
        const int64_t v = a16 + (((b16 - a16) * fc + kOne / 2) >> 15);
        // 16 bits to 8 as lcms2 rounds them.
        bgra[ch] = static_cast<uint8_t>((v * 65281 + 8388608) >> 24);
      }
      bgra[3] = 255;
    }
  }

  // Null when lcms2 gives no 16-bit transform or the table strays from
  // `reference` (lcms2's 8-bit transform of the same).
  static std::unique_ptr<InkTable> Make(cmsHPROFILE source, cmsHPROFILE srgb,
                                        cmsUInt32Number intent, bool inverted,
                                        cmsHTRANSFORM reference) {
    const Transform points(
        cmsCreateTransform(source, TYPE_CMYK_16, srgb, TYPE_BGR_16, intent, cmsFLAGS_NOCACHE));
    if (points.handle == nullptr) return nullptr;
    auto t = std::make_unique<InkTable>();
    constexpr int kCells = kPoints - 1;
    const int32_t count = kPoints * kPoints * kPoints * kPoints;
    std::vector<uint16_t> inks;
    inks.reserve(static_cast<size_t>(count) * 4);
    for (int c = 0; c < kPoints; ++c)
      for (int m = 0; m < kPoints; ++m)
        for (int y = 0; y < kPoints; ++y)
          for (int k = 0; k < kPoints; ++k)
            for (const int v : {c, m, y, k})
              inks.push_back(static_cast<uint16_t>((v * 65535 + kCells / 2) / kCells));
    t->node.resize(static_cast<size_t>(count) * 3);
    cmsDoTransform(points.handle, inks.data(), t->node.data(), static_cast<cmsUInt32Number>(count));
    t->step = {3 * kPoints * kPoints * kPoints, 3 * kPoints * kPoints, 3 * kPoints, 3};
    for (int s = 0; s < 256; ++s) {
      const int ink = inverted ? 255 - s : s;
      int32_t cell = ink * kCells / 255;
      int32_t f = static_cast<int32_t>((int64_t{ink} * kCells * kOne / 255) - int64_t{cell} * kOne);
      if (cell == kCells) {  // the last point: the end of the last cell
        cell = kCells - 1;
        f = kOne;
      }
      t->fraction[s] = f;
      for (int d = 0; d < 4; ++d) t->offset[d][s] = cell * t->step[d];
    }
    // Every ink at the cells' edges and between them, and mixtures.
    static constexpr uint8_t kLevels[] = {0, 1, 15, 16, 17, 64, 127, 128, 200, 239, 254, 255};
    std::vector<uint8_t> probe;
    for (const uint8_t c : kLevels)
      for (const uint8_t m : kLevels)
        for (const uint8_t y : kLevels)
          for (const uint8_t k : kLevels) probe.insert(probe.end(), {c, m, y, k});
    uint32_t seed = 12345;
    for (int i = 0; i < 4 * 16384; ++i) {
      seed = seed * 1664525u + 1013904223u;
      probe.push_back(static_cast<uint8_t>(seed >> 24));
    }
    const auto pixels = static_cast<int32_t>(probe.size() / 4);
    std::vector<uint8_t> theirs(probe.size(), 255), ours(probe.size(), 255);
    cmsDoTransform(reference, probe.data(), theirs.data(), static_cast<cmsUInt32Number>(pixels));
    t->Convert(probe.data(), ours.data(), pixels);
    if (MostApart(theirs, ours) > 1) return nullptr;
    return t;
  }
};

ColourTransform::ColourTransform(void* transform, ColourSamples samples)
    : transform_(transform), samples_(samples) {}

ColourTransform::~ColourTransform() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

ColourTransformPtr ColourTransform::FromProfile(void* profile, ColourSamples samples,
                                                bool* usable) {
  *usable = false;
  auto* source = static_cast<cmsHPROFILE>(profile);
  // The header's signatures as numbers: a damaged profile may name a space
  // or class lcms2's enumerations do not hold, which no value of those
  // types may be.
  if (source == nullptr ||
      static_cast<uint32_t>(cmsGetColorSpace(source)) != static_cast<uint32_t>(SpaceOf(samples)))
    return nullptr;
  const auto pcs = static_cast<uint32_t>(cmsGetPCS(source));
  if (pcs != cmsSigXYZData && pcs != cmsSigLabData) return nullptr;
  switch (static_cast<uint32_t>(cmsGetDeviceClass(source))) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
      break;
    default:  // device links, abstract and named colour profiles convert no picture
      return nullptr;
  }
  const Profile srgb(SrgbProfile());
  if (srgb.handle == nullptr) return nullptr;
  const cmsUInt32Number intent = IntentFor(source);
  if (samples == ColourSamples::kGreyBgra) {
    // Grey has 256 levels: their colours once, then a table look-up a pixel.
    const Transform t(
        cmsCreateTransform(source, TYPE_GRAY_8, srgb.handle, TYPE_BGR_8, intent, cmsFLAGS_NOCACHE));
    if (t.handle == nullptr) return nullptr;
    std::array<uint8_t, 256> levels{};
    for (int v = 0; v < 256; ++v) levels[v] = static_cast<uint8_t>(v);
    std::array<uint8_t, 256 * 3> grey{};
    cmsDoTransform(t.handle, levels.data(), grey.data(), 256);
    bool same = true;
    for (int v = 0; v < 256 && same; ++v)
      same = grey[v * 3] == v && grey[v * 3 + 1] == v && grey[v * 3 + 2] == v;
    *usable = true;
    if (same) return nullptr;
    std::shared_ptr<ColourTransform> result(new ColourTransform(nullptr, samples));
    result->grey_ = grey;
    return result;
  }
  // No cache: lcms2's one-pixel cache is the only state a transform changes
  // as it runs, so without it one transform serves many threads at once.
  Transform t(cmsCreateTransform(source, InputFormat(samples), srgb.handle, TYPE_BGRA_8, intent,
                                 cmsFLAGS_NOCACHE));
  if (t.handle == nullptr) return nullptr;
  *usable = true;
  if (samples != ColourSamples::kBgra) {  // CMYK
    std::shared_ptr<ColourTransform> result(new ColourTransform(t.release(), samples));
    result->ink_ =
        InkTable::Make(source, srgb.handle, intent, samples == ColourSamples::kInvertedCmyk,
                       static_cast<cmsHTRANSFORM>(result->transform_));
    return result;
  }
  // An sRGB profile changes nothing: it then costs nothing and keeps the
  // decoded bytes. That holds for the versions of sRGB that cameras, editors
  // and browsers embed, whose curves are tables or other parameters than
  // lcms2's own and round a few levels one step apart (about one in a
  // thousand, never by more): a browser takes those as sRGB too, and
  // converting through them would cost a photograph's decode a tenth for
  // nothing anyone can see.
  const std::vector<uint8_t> probe = ProbePixels();
  std::vector<uint8_t> out(probe);
  cmsDoTransform(t.handle, probe.data(), out.data(),
                 static_cast<cmsUInt32Number>(probe.size() / 4));
  if (MostApart(probe, out) <= 1) return nullptr;
  std::unique_ptr<Shaper> shaper;
  if (intent == INTENT_RELATIVE_COLORIMETRIC) shaper = Shaper::Make(source, srgb.handle, t.handle);
  std::shared_ptr<ColourTransform> result(new ColourTransform(t.release(), samples));
  result->shaper_ = std::move(shaper);
  return result;
}

ColourTransformPtr ColourTransform::FromIcc(ByteSpan profile, ColourSamples samples, bool* usable) {
  if (usable != nullptr) *usable = false;
  if (profile.size() < 128) return nullptr;  // not even a header
  std::string key{'I', static_cast<char>(samples)};
  key.append(reinterpret_cast<const char*>(profile.data()), profile.size());
  Made made = Cache().Get(std::move(key), [profile, samples] {
    const Profile p(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    Made m;
    m.transform = FromProfile(p.handle, samples, &m.usable);
    return m;
  });
  if (usable != nullptr) *usable = made.usable;
  return std::move(made.transform);
}

ColourTransformPtr ColourTransform::FromPng(const PngColourChunks& chunks, ColourSamples samples) {
  if (chunks.srgb || !chunks.gamma || !chunks.chromaticities) return nullptr;
  const auto& v = *chunks.chromaticities;
  const Chromaticities c{{v[0], v[1], 1.0},
                         cmsCIExyYTRIPLE{{v[2], v[3], 1.0}, {v[4], v[5], 1.0}, {v[6], v[7], 1.0}}};
  // gAMA holds the encoding exponent; the profile's curve is its inverse.
  const double g = *chunks.gamma;
  if (!(g > 0.01 && g < 100.0)) return nullptr;
  const std::array<double, 9> key{g, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  return Cache()
      .Get(KeyOf('P', samples, key),
           [&c, g, samples] {
             const Profile p(MadeProfile(c, cmsBuildGamma(nullptr, 1.0 / g), samples));
             Made m;
             m.transform = FromProfile(p.handle, samples, &m.usable);
             return m;
           })
      .transform;
}

ColourTransformPtr ColourTransform::FromCicp(const Cicp& cicp) {
  Chromaticities c = kSrgbChromaticities;
  switch (cicp.primaries) {
    case 9:  // BT.2020 and BT.2100
      c.primaries = cmsCIExyYTRIPLE{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
      break;
    case 12:  // Display P3 (SMPTE EG 432-1)
      c.primaries = cmsCIExyYTRIPLE{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
      break;
    default:  // BT.709 / sRGB, unspecified, and what there is no need to tell apart
      return nullptr;
  }
  // The curve as a gamma (0: sRGB's own curve).
  double gamma = 0;
  switch (cicp.transfer) {
    case 8:
      gamma = 1.0;
      break;
    case 4:
      gamma = 2.2;
      break;
    case 5:
      gamma = 2.8;
      break;
    default:  // sRGB, BT.709's family, and PQ / HLG as their codec decodes them
      break;
  }
  const std::array<int32_t, 2> key{cicp.primaries, static_cast<int32_t>(gamma * 10)};
  return Cache()
      .Get(KeyOf('C', ColourSamples::kBgra, key),
           [&c, gamma] {
             const Profile p(MadeProfile(c, gamma > 0 ? cmsBuildGamma(nullptr, gamma) : SrgbCurve(),
                                         ColourSamples::kBgra));
             Made m;
             m.transform = FromProfile(p.handle, ColourSamples::kBgra, &m.usable);
             return m;
           })
      .transform;
}

void ColourTransform::Apply(uint8_t* bgra, int32_t width) const {
  if (width <= 0) return;
  if (samples_ == ColourSamples::kGreyBgra) {
    for (int32_t x = 0; x < width; ++x, bgra += 4) std::memcpy(bgra, &grey_[bgra[0] * 3], 3);
    return;
  }
  if (shaper_) {
    shaper_->Apply(bgra, width);
    return;
  }
  // In place: lcms2 reads each pixel before it writes it, and leaves the
  // fourth byte (alpha) as it was.
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), bgra, bgra,
                 static_cast<cmsUInt32Number>(width));
}

void ColourTransform::Convert(const uint8_t* cmyk, uint8_t* bgra, int32_t width) const {
  if (width <= 0) return;
  if (ink_) {
    ink_->Convert(cmyk, bgra, width);
    return;
  }
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, bgra,
                 static_cast<cmsUInt32Number>(width));
  for (int32_t x = 0; x < width; ++x) bgra[4 * static_cast<ptrdiff_t>(x) + 3] = 255;
}

}  // namespace lienzo::rt::picture
