// Build-time generator of the eight built-in 65^3 colour tables (four forward/inverse pairs:
// ACEScct, DaVinci Wide Gamut with the BT.709 transfer, DaVinci Wide Gamut with DaVinci
// Intermediate, Cineon film log). Writes one binary file, the eight blocks back to back:
//   uint64 size (65), uint64 channels (4), then 65^3 RGBA float32 entries, red fastest.
// Lattice index i stands for the input value i/64: the stream transform samples the cube at
// texel centres, so lattice points are exact and nothing is baked for edge sampling.
//
// Working encoding of every table: Rec.709 primaries (D65), values 0..1, encoded with the
// BT.709 transfer. The ACES pair renders through OpenColorIO's ACES 1.0 SDR video output
// transform (BT.1886 display encoding). The other display renderings are tone curves through
// fixed points chosen so that each forward/inverse pair inverts exactly on the grey axis.
//
// Usage: BuiltinLutGenerator <output file>
#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace {

constexpr int kSize = 65;
constexpr int kChannels = 4;

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;

Vec3 mat_apply(const Mat3& m, const Vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return r;
}

Mat3 invert(const Mat3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  return {A / det,         -(b * i - c * h) / det, (b * f - c * e) / det,
          B / det,         (a * i - c * g) / det,  -(a * f - c * d) / det,
          C / det,         -(a * h - b * g) / det, (a * e - b * d) / det};
}

// RGB -> XYZ from chromaticities, scaled so that RGB (1, 1, 1) is the white point with Y = 1.
Mat3 rgb_to_xyz(const std::array<double, 8>& xy) {
  auto column = [](double x, double y) { return Vec3{x / y, 1.0, (1.0 - x - y) / y}; };
  const Vec3 r = column(xy[0], xy[1]), g = column(xy[2], xy[3]), b = column(xy[4], xy[5]);
  const Vec3 w = column(xy[6], xy[7]);
  Mat3 p{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
  const Vec3 s = mat_apply(invert(p), w);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) p[i * 3 + j] *= s[j];
  return p;
}

const Mat3& rec709_to_xyz() {
  static const Mat3 m = rgb_to_xyz({0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290});
  return m;
}

// Rec.709 linear -> DaVinci Wide Gamut linear (both D65, no adaptation).
const Mat3& rec709_to_dwg() {
  static const Mat3 m = multiply(
      invert(rgb_to_xyz({0.8000, 0.3130, 0.1682, 0.9877, 0.0790, -0.1155, 0.3127, 0.3290})),
      rec709_to_xyz());
  return m;
}

const Mat3& dwg_to_rec709() {
  static const Mat3 m = invert(rec709_to_dwg());
  return m;
}

// BT.709 opto-electronic transfer and its inverse (odd extension below 0).
double bt709_oetf(double l) {
  if (l < 0.0) return -bt709_oetf(-l);
  return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
}

double bt709_inverse_oetf(double v) {
  if (v < 0.0) return -bt709_inverse_oetf(-v);
  return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
}

// DaVinci Intermediate log encoding.
constexpr double kDiA = 0.0075, kDiB = 7.0, kDiC = 0.07329248, kDiM = 10.44426855,
                 kDiLinCut = 0.00262409, kDiLogCut = 0.02740668;

double di_encode(double l) { return l <= kDiLinCut ? l * kDiM : (std::log2(l + kDiA) + kDiB) * kDiC; }
double di_decode(double v) { return v <= kDiLogCut ? v / kDiM : std::exp2(v / kDiC - kDiB) - kDiA; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Monotone cubic (Fritsch-Carlson) through increasing knots; beyond the last knot the curve
// approaches 1 exponentially with matching slope (a shoulder), below the first it holds.
class ToneCurve {
 public:
  ToneCurve(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y)) {
    const size_t n = x_.size();
    std::vector<double> d(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) d[i] = (y_[i + 1] - y_[i]) / (x_[i + 1] - x_[i]);
    m_.assign(n, 0.0);
    m_[0] = d[0];
    m_[n - 1] = d[n - 2];
    for (size_t i = 1; i + 1 < n; ++i) m_[i] = d[i - 1] * d[i] <= 0.0 ? 0.0 : (d[i - 1] + d[i]) / 2;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (d[i] == 0.0) {
        m_[i] = m_[i + 1] = 0.0;
        continue;
      }
      const double a = m_[i] / d[i], b = m_[i + 1] / d[i], s = a * a + b * b;
      if (s > 9.0) {
        const double t = 3.0 / std::sqrt(s);
        m_[i] = t * a * d[i];
        m_[i + 1] = t * b * d[i];
      }
    }
  }

  double operator()(double v) const {
    if (v <= x_.front()) return y_.front();
    if (v >= x_.back()) {
      const double top = y_.back(), gap = 1.0 - top;
      if (gap <= 0.0 || m_.back() <= 0.0) return top;
      return 1.0 - gap * std::exp(-m_.back() * (v - x_.back()) / gap);
    }
    const size_t i = std::upper_bound(x_.begin(), x_.end(), v) - x_.begin() - 1;
    const double h = x_[i + 1] - x_[i], t = (v - x_[i]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * m_[i] +
           (-2 * t3 + 3 * t2) * y_[i + 1] + (t3 - t2) * h * m_[i + 1];
  }

  // The largest input whose output does not exceed w (the curve is non-decreasing); inputs
  // are searched in [x_front, hi].
  double inverse(double w, double hi) const {
    double lo = x_.front();
    if ((*this)(hi) <= w) return hi;
    for (int k = 0; k < 80; ++k) {
      const double mid = 0.5 * (lo + hi);
      ((*this)(mid) <= w ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }

 private:
  std::vector<double> x_, y_, m_;
};

// Display rendering of the Intermediate pair: Intermediate code -> working value on the grey
// axis. Its knots hold both directions of the pair, so that each table is the other's exact
// inverse on the grey axis. The top stays just short of 1 and rolls off beyond code 1, so the
// Wide Gamut primaries (codes above 1 once in Rec.709 primaries) still reach full output.
const ToneCurve& intermediate_rendering() {
  static const ToneCurve curve(
      {0.0, 0.0578, 0.125, 0.1796, 0.25, 0.2819, 0.368, 0.375, 0.448, 0.5, 0.5325, 0.625, 0.6432,
       0.75, 0.875, 1.0},
      {0.0, 0.125, 0.1926, 0.25, 0.3332, 0.375, 0.5, 0.5108, 0.625, 0.704, 0.75, 0.8582, 0.875,
       0.9451, 0.9828, 0.9975});
  return curve;
}

// Print-like rendering of Cineon film log codes (per channel): the Cineon black 95/1023 and
// below give 0, code 1 gives working 1, with a toe and a gentle shoulder between.
const ToneCurve& cineon_rendering() {
  static const ToneCurve curve(
      {0.0, 95.0 / 1023.0, 0.125, 0.25, 0.253, 0.3589, 0.375, 0.447, 0.5, 0.5249, 0.5999, 0.625,
       0.6802, 0.75, 0.7824, 0.875, 1.0},
      {0.0, 0.0, 0.0154, 0.1218, 0.125, 0.25, 0.2714, 0.375, 0.459, 0.5, 0.625, 0.6657, 0.75,
       0.8404, 0.875, 0.9479, 1.0});
  return curve;
}

// Pulls the images of the three input primaries onto chosen colours while leaving the grey
// axis untouched. The correction of primary k is weighted by how far a colour leans towards
// that primary beyond both other channels (1 at the primary, 0 on the grey axis, at the other
// primaries and at the secondaries), raised to `lean_power` (a high power leaves mild tints
// all but untouched), and, when a reach function is given, by the colour's reach relative to
// the primary's own (so that colours with reach 0 keep the plain transform).
using Transform = std::function<Vec3(const Vec3&)>;
using Reach = std::function<double(const Vec3&)>;

Transform with_primaries(Transform base, const std::array<Vec3, 3>& images, Reach reach = {},
                         double lean_power = 1.0) {
  std::array<Vec3, 3> corrections{};
  std::array<double, 3> full_reach{1.0, 1.0, 1.0};
  for (int k = 0; k < 3; ++k) {
    Vec3 e{0.0, 0.0, 0.0};
    e[k] = 1.0;
    const Vec3 b = base(e);
    for (int c = 0; c < 3; ++c) corrections[k][c] = images[k][c] - b[c];
    if (reach) full_reach[k] = reach(e);
  }
  return [base = std::move(base), corrections, full_reach, reach, lean_power](const Vec3& in) {
    Vec3 out = base(in);
    const double r = reach ? reach(in) : 1.0;
    for (int k = 0; k < 3; ++k) {
      double weight = std::pow(
          std::clamp(in[k] - std::max(in[(k + 1) % 3], in[(k + 2) % 3]), 0.0, 1.0), lean_power);
      if (reach) weight *= full_reach[k] > 0.0 ? std::clamp(r / full_reach[k], 0.0, 1.0) : 0.0;
      for (int c = 0; c < 3; ++c) out[c] += corrections[k][c] * weight;
    }
    for (int c = 0; c < 3; ++c) out[c] = clamp01(out[c]);
    return out;
  };
}

// How far a linear Rec.709 colour lies outside the 0..1 cube.
double gamut_excess(const Vec3& lin) {
  const double lo = std::min({lin[0], lin[1], lin[2]});
  const double hi = std::max({lin[0], lin[1], lin[2]});
  return std::max(0.0, -lo) + std::max(0.0, hi - 1.0);
}

// ---- the tables ---------------------------------------------------------------------------

OCIO::ConstCPUProcessorRcPtr aces_rendering(OCIO::TransformDirection direction) {
  auto config = OCIO::Config::CreateRaw();
  auto group = OCIO::GroupTransform::Create();
  for (const char* style : {"ACEScct_to_ACES2065-1",
                            "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0",
                            "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"}) {
    auto builtin = OCIO::BuiltinTransform::Create();
    builtin->setStyle(style);
    group->appendTransform(builtin);
  }
  return config->getProcessor(group, direction)->getOptimizedCPUProcessor(
      OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_NONE);
}

// ACEScct encoding of a linear AP1 value (negative values are clipped to the code of 0).
double acescct_encode(double l) {
  l = std::max(l, 0.0);
  return l <= 0.0078125 ? 10.5402377416545 * l + 0.0729055341958355
                        : (std::log2(l) + 9.72) / 17.52;
}

double acescct_decode(double v) {
  return v <= 0.155251141552511 ? (v - 0.0729055341958355) / 10.5402377416545
                                : std::exp2(v * 17.52 - 9.72);
}

// Table 0: working -> ACEScct through the inverse ACES 1.0 SDR video rendering.
Transform table_aces_forward() {
  auto inverse = aces_rendering(OCIO::TRANSFORM_DIR_INVERSE);
  return [inverse](const Vec3& in) {
    float px[3] = {static_cast<float>(in[0]), static_cast<float>(in[1]),
                   static_cast<float>(in[2])};
    inverse->applyRGB(px);
    Vec3 out;
    // Back to linear AP1 so that negative results clip to linear 0 (code 0.0729).
    for (int c = 0; c < 3; ++c)
      out[c] = std::clamp(acescct_encode(acescct_decode(px[c])), 0.0729055341958355, 0.7854);
    return out;
  };
}

// Table 1: ACEScct -> working through the ACES 1.0 SDR video rendering.
Transform table_aces_inverse() {
  auto forward = aces_rendering(OCIO::TRANSFORM_DIR_FORWARD);
  return [forward](const Vec3& in) {
    float px[3] = {static_cast<float>(in[0]), static_cast<float>(in[1]),
                   static_cast<float>(in[2])};
    forward->applyRGB(px);
    return Vec3{clamp01(px[0]), clamp01(px[1]), clamp01(px[2])};
  };
}

// Table 2: the plain Rec.709 -> DaVinci Wide Gamut primaries conversion, BT.709 transfer on
// both sides.
Transform table_dwg709_forward() {
  return [](const Vec3& in) {
    const Vec3 lin{bt709_inverse_oetf(in[0]), bt709_inverse_oetf(in[1]),
                   bt709_inverse_oetf(in[2])};
    const Vec3 out = mat_apply(rec709_to_dwg(), lin);
    return Vec3{clamp01(bt709_oetf(out[0])), clamp01(bt709_oetf(out[1])),
                clamp01(bt709_oetf(out[2]))};
  };
}

// Table 3: DaVinci Wide Gamut (BT.709 transfer) -> working. Colours inside the Rec.709 gamut
// convert exactly (so table 3 undoes table 2); outside it, clipping in linear light keeps hue
// poorly for the far-out Wide Gamut primaries, so the further a colour lies outside, the more
// it is pulled like its primary: green to black, red and blue onto in-gamut colours of their
// hue family.
Vec3 dwg709_to_rec709_linear(const Vec3& in) {
  const Vec3 lin{bt709_inverse_oetf(in[0]), bt709_inverse_oetf(in[1]), bt709_inverse_oetf(in[2])};
  return mat_apply(dwg_to_rec709(), lin);
}

Transform table_dwg709_inverse() {
  Transform base = [](const Vec3& in) {
    const Vec3 out = dwg709_to_rec709_linear(in);
    return Vec3{bt709_oetf(clamp01(out[0])), bt709_oetf(clamp01(out[1])),
                bt709_oetf(clamp01(out[2]))};
  };
  return with_primaries(std::move(base),
                        {Vec3{0.9961, 0.0, 0.1049}, Vec3{0.0, 0.0, 0.0}, Vec3{0.2475, 0.0, 0.7939}},
                        [](const Vec3& in) { return gamut_excess(dwg709_to_rec709_linear(in)); });
}

// Table 4: working -> DaVinci Intermediate (Wide Gamut): the inverse rendering per channel in
// Rec.709 primaries, then the primaries conversion in linear light.
Transform table_intermediate_forward() {
  Transform base = [](const Vec3& in) {
    Vec3 lin;
    for (int c = 0; c < 3; ++c)
      lin[c] = di_decode(intermediate_rendering().inverse(clamp01(in[c]), 1.0));
    const Vec3 out = mat_apply(rec709_to_dwg(), lin);
    return Vec3{clamp01(di_encode(out[0])), clamp01(di_encode(out[1])),
                clamp01(di_encode(out[2]))};
  };
  // Fully saturated working colours would otherwise land on the extreme scene values the
  // rendering's shoulder implies; they are brought down to moderate exposures. The pull grows
  // with the cube of the saturation, so that moderate colours keep the exact inverse of table 5.
  return with_primaries(std::move(base),
                        {Vec3{0.5321, 0.1789, 0.1531}, Vec3{0.4081, 0.6335, 0.3169},
                         Vec3{0.2348, 0.2997, 0.6296}},
                        {}, 3.0);
}

// Table 5: DaVinci Intermediate (Wide Gamut) -> working: to Rec.709 primaries in linear light,
// negative components clipped, then the rendering per channel. The Wide Gamut primaries land
// past the shoulder and so on the pure working primaries.
Transform table_intermediate_inverse() {
  return [](const Vec3& in) {
    const Vec3 lin{di_decode(in[0]), di_decode(in[1]), di_decode(in[2])};
    const Vec3 out = mat_apply(dwg_to_rec709(), lin);
    Vec3 result;
    for (int c = 0; c < 3; ++c)
      result[c] = clamp01(intermediate_rendering()(di_encode(std::max(out[c], 0.0))));
    return result;
  };
}

// Table 6: Cineon log -> working, per channel.
Transform table_cineon_decode() {
  return [](const Vec3& in) {
    Vec3 out;
    for (int c = 0; c < 3; ++c) out[c] = clamp01(cineon_rendering()(clamp01(in[c])));
    return out;
  };
}

// Table 7: working -> Cineon log, per channel (working 0 onto the Cineon black).
Transform table_cineon_encode() {
  return [](const Vec3& in) {
    Vec3 out;
    for (int c = 0; c < 3; ++c) out[c] = clamp01(cineon_rendering().inverse(clamp01(in[c]), 1.0));
    return out;
  };
}

using Table = std::vector<float>;

Table bake(const Transform& transform) {
  Table data(static_cast<size_t>(kSize) * kSize * kSize * kChannels);
  size_t at = 0;
  for (int b = 0; b < kSize; ++b)
    for (int g = 0; g < kSize; ++g)
      for (int r = 0; r < kSize; ++r) {
        const Vec3 out = transform(Vec3{r / 64.0, g / 64.0, b / 64.0});
        data[at++] = static_cast<float>(out[0]);
        data[at++] = static_cast<float>(out[1]);
        data[at++] = static_cast<float>(out[2]);
        data[at++] = 1.0f;
      }
  return data;
}

// The table read the way the stream transform reads it: trilinear between lattice points.
Vec3 lookup(const Table& table, const Vec3& in) {
  int i[3];
  double f[3];
  for (int c = 0; c < 3; ++c) {
    const double p = std::clamp(in[c], 0.0, 1.0) * (kSize - 1);
    i[c] = std::min(static_cast<int>(p), kSize - 2);
    f[c] = p - i[c];
  }
  Vec3 out{0.0, 0.0, 0.0};
  for (int corner = 0; corner < 8; ++corner) {
    const int r = i[0] + (corner & 1), g = i[1] + ((corner >> 1) & 1),
              b = i[2] + ((corner >> 2) & 1);
    const double w = ((corner & 1) ? f[0] : 1 - f[0]) * ((corner & 2) ? f[1] : 1 - f[1]) *
                     ((corner & 4) ? f[2] : 1 - f[2]);
    const float* entry = &table[(static_cast<size_t>(b) * kSize * kSize + g * kSize + r) * 4];
    for (int c = 0; c < 3; ++c) out[c] += w * entry[c];
  }
  return out;
}

// Where the inverse table bends sharply or mixes colours next to the grey axis non-linearly,
// reading it between lattice points strays from the curve it samples, and the pair stops
// inverting on the grey axis as the GPU reads it. Grey entries of the forward table whose round
// trip strays further than kRoundTripSlack in any channel are moved, channel by channel, just
// far enough to bring it within that.
constexpr double kRoundTripSlack = 2.5e-3;

void fit_grey_axis(Table& forward, const Table& inverse) {
  for (int i = 1; i < kSize; ++i) {
    const double v = static_cast<double>(i) / (kSize - 1);
    float* entry = &forward[(static_cast<size_t>(i) * kSize * kSize + i * kSize + i) * 4];
    Vec3 code{entry[0], entry[1], entry[2]};
    for (int step = 0; step < 40; ++step) {
      const Vec3 out = lookup(inverse, code);
      // Local slope of the inverse table along the grey axis.
      const double h = 1e-4;
      const Vec3 up = lookup(inverse, {code[0] + h, code[1] + h, code[2] + h});
      bool settled = true;
      for (int c = 0; c < 3; ++c) {
        const double error = out[c] - v;
        const double excess = error - std::clamp(error, -kRoundTripSlack * 0.9, kRoundTripSlack * 0.9);
        const double slope = (up[c] - out[c]) / h;
        if (std::fabs(error) <= kRoundTripSlack || slope <= 1e-3) continue;
        settled = false;
        code[c] = std::clamp(code[c] - excess / slope, 0.0, 1.0);
      }
      if (settled) break;
    }
    for (int c = 0; c < 3; ++c) entry[c] = static_cast<float>(code[c]);
  }
}

void write_block(std::FILE* file, const Table& data) {
  const std::uint64_t header[2] = {kSize, kChannels};
  if (std::fwrite(header, sizeof header, 1, file) != 1) throw std::runtime_error("write failed");
  if (std::fwrite(data.data(), sizeof(float), data.size(), file) != data.size())
    throw std::runtime_error("write failed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  static_assert(std::endian::native == std::endian::little, "tables are stored little endian");
  const std::string path = argv[1];
  const std::string partial = path + ".partial";
  try {
    std::vector<Table> tables;
    for (const Transform& transform :
         {table_aces_forward(), table_aces_inverse(), table_dwg709_forward(),
          table_dwg709_inverse(), table_intermediate_forward(), table_intermediate_inverse(),
          table_cineon_decode(), table_cineon_encode()})
      tables.push_back(bake(transform));
    fit_grey_axis(tables[0], tables[1]);
    fit_grey_axis(tables[4], tables[5]);
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot open " + partial);
    for (const auto& table : tables) write_block(file, table);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot close " + partial);
    if (std::rename(partial.c_str(), path.c_str()) != 0)
      throw std::runtime_error("cannot rename to " + path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "BuiltinLutGenerator: %s\n", e.what());
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
