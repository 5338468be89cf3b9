// The profile stages on PoCL: film, print-film and camera profiles loaded from LUT files made
// with the real tools, compared with OpenColorIO applying the same tables (read back from the
// GPU and written as .cube files) to the same pixels, and the stages' own mixing rules.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "framework/CameraProfileKernel.h"
#include "framework/FilmProfileKernel.h"
#include "framework/support/FrameworkTest.h"
#include "profiles/support/Fixtures.h"
#include "framework/catalogue/camera/CameraProfileCache.h"
#include "framework/catalogue/film/FilmProfileCache.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;
using test::gpu_queue;
using test::LutShape;

// ---- fixtures --------------------------------------------------------------------------------

struct ProfileFiles {
  // Fresh directory that holds every file. The paths below are relative to it and start with
  // /LUTs/.
  std::string root;
  std::string film;    // under identity, normal cross, over affine
  std::string curves;  // every table bends each channel on its own
  std::string camera;  // the cross table
};

// One PNG per shape, named by the shape's number. Repeated requests reuse the file already
// written.
std::string png(const std::string& dir, LutShape shape) {
  const std::string path = dir + "/lut" + std::to_string(static_cast<int>(shape)) + ".png";
  if (!fs::exists(path)) test::make_lut_png(path, 4, shape);
  return path;
}

const ProfileFiles& files() {
  // Built once per process as a function-local static, so every test shares the same XMP files and
  // directories.
  static const ProfileFiles made = [] {
    ProfileFiles f;
    f.root = test::fresh_directory("profile-stages");
    // Both kinds get a cache directory under LUTs/<kind>/cache, where name_file points the
    // profile.
    for (const char* kind : {"film", "camera"}) fs::create_directories(f.root + "/LUTs/" + kind + "/cache");
    const std::string pngs = f.root + "/png";
    fs::create_directories(pngs);
    f.film = "/LUTs/film/mixed.xmp";
    // The image order sets the table order: index 0 is identity, 1 is cross and 2 is affine. The
    // tests use index 1 as the normal table.
    test::make_xmp({{"path", f.root + f.film},
                    {"images", {png(pngs, LutShape::identity), png(pngs, LutShape::cross), png(pngs, LutShape::affine)}}});
    f.curves = "/LUTs/film/curves.xmp";
    const std::string curves = png(pngs, LutShape::curves);
    // All three tables are the same curves image, so any ISO blend gives the same table.
    test::make_xmp({{"path", f.root + f.curves}, {"images", {curves, curves, curves}}});
    f.camera = "/LUTs/camera/cross.xmp";
    test::make_xmp({{"path", f.root + f.camera},
                    {"attributes", "clutAttributes"},
                    {"images", {png(pngs, LutShape::cross)}}});
    return f;
  }();
  return made;
}

// Names the file under root and sets the cache directory for its kind. The file is marked as
// existing even for the missing paths used in NoTableNoChange, where the stages must still leave
// the frame unchanged.
void name_file(states::CLutFile& file, const std::string& local_path, const char* kind) {
  file.set_file("test-profile", local_path);
  file.storage_dir_path = files().root;
  file.cache_dir_path = files().root + "/LUTs/" + kind + "/cache";
  file.is_exist = true;
}

// A film record that applies the normal table alone, as it is.
State film_state(const std::string& local_path) {
  State state;
  name_file(state.film.profile, local_path, "film");
  // With compression off and iso_index 0, the ISO weight in PushAndPull is 0, so only table 1
  // applies.
  state.film.compression_enabled = false;
  state.film.iso_index = 0.0f;
  return state;
}

// Colours inside and outside [0, 1] (above 1 must stay at the top of the tables, not fold back).
std::vector<float> profile_frame(int w, int h) {
  // Alpha is replaced by multiples of 1/6, following i % 7, so alpha from 0 to 1 is checked for
  // passing through.
  auto pixels = test::random_frame(w, h, 11, -0.25f, 1.4f);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = float(i % 7) / 6.0f;
  return pixels;
}


// ---- OpenColorIO -----------------------------------------------------------------------------

void write_cube(const std::string& path, const std::shared_ptr<TextureHolder>& table) {
  // The texture width is the cube size. Each RGBA texel is written as RGB with 9 significant
  // digits, enough to carry a float unchanged. With no DOMAIN lines, the default [0, 1] domain
  // applies.
  const std::size_t n = table->get_width();
  const auto texels = test::read_pixels(table);
  std::ofstream out(path);
  out << "LUT_3D_SIZE " << n << "\n";
  char line[128];
  // .cube lists red fastest, as the texture is laid out.
  for (std::size_t i = 0; i < n * n * n; ++i) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", texels[4 * i], texels[4 * i + 1], texels[4 * i + 2]);
    out << line;
  }
}

// A portable float map: RGB, bottom row first.
void write_pfm(const std::string& path, const std::vector<float>& rgba, int w, int h) {
  // The -1.0 scale declares little-endian floats. Each pixel's first three floats are written raw,
  // and alpha is dropped.
  std::ofstream out(path, std::ios::binary);
  out << "PF\n" << w << " " << h << "\n-1.0\n";
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) out.write(reinterpret_cast<const char*>(&rgba[4 * (y * w + x)]), 3 * sizeof(float));
}

// RGB per pixel of the float TIFF ocioconvert wrote.
std::vector<float> read_tiff(const std::string& path, int w, int h) {
  // IMREAD_UNCHANGED keeps the 32-bit float channels. OpenCV orders them BGR, so they are reversed
  // into packed RGB.
  const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(image.type(), CV_32FC3) << path;
  EXPECT_EQ(image.cols, w);
  EXPECT_EQ(image.rows, h);
  std::vector<float> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto p = image.at<cv::Vec3f>(y, x);  // BGR
      for (int c = 0; c < 3; ++c) rgb[3 * (y * w + x) + c] = p[2 - c];
    }
  return rgb;
}

enum class Interpolation { best, linear };

// The frame through the table by ocioconvert. `best` is what `--lut` does (tetrahedral for a
// cube); `linear` goes through a config whose file transform asks for trilinear interpolation,
// the lookup of the profile stages.
std::vector<float> ocio_reference(const std::shared_ptr<TextureHolder>& table, const std::vector<float>& pixels, int w,
                                  int h, Interpolation interpolation) {
  // Each call writes into its own fresh directory, so cases do not read each other's cube or
  // output files.
  const std::string dir = test::fresh_directory("ocio");
  write_cube(dir + "/table.cube", table);
  write_pfm(dir + "/in.pfm", pixels, w, h);
  std::string command;
  if (interpolation == Interpolation::best) {
    command = std::string(TESSARAN_OCIOCONVERT) + " --lut " + test::quote(dir + "/table.cube") + " " +
              test::quote(dir + "/in.pfm") + " " + test::quote(dir + "/out.tif");
  } else {
    // raw has no transform, and profile applies the table with linear interpolation. Converting
    // from raw to profile runs each pixel through the table.
    test::write_text(dir + "/config.ocio",
                     "ocio_profile_version: 2\n"
                     "search_path: " + dir + "\n"
                     "roles:\n  default: raw\n"
                     "file_rules:\n  - !<Rule> {name: Default, colorspace: raw}\n"
                     "colorspaces:\n"
                     "  - !<ColorSpace>\n    name: raw\n"
                     "  - !<ColorSpace>\n    name: profile\n"
                     "    from_scene_reference: !<FileTransform> {src: table.cube, interpolation: linear}\n");
    // The OCIO variable points ocioconvert at the config just written.
    command = "OCIO=" + test::quote(dir + "/config.ocio") + " " + TESSARAN_OCIOCONVERT + " " +
              test::quote(dir + "/in.pfm") + " raw " + test::quote(dir + "/out.tif") + " profile";
  }
  std::string output;
  // Standard error is merged into the captured output so that a failing run shows it. The output
  // file is still read either way.
  EXPECT_EQ(test::run_command(command + " 2>&1", &output), 0) << output;
  return read_tiff(dir + "/out.tif", w, h);
}

// Compares packed RGBA against packed RGB, skipping alpha, over rgb.size() / 3 pixels.
double worst_difference(const std::vector<float>& rgba, const std::vector<float>& rgb) {
  double worst = 0;
  for (std::size_t i = 0; i < rgb.size() / 3; ++i)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, double(std::fabs(rgba[4 * i + c] - rgb[3 * i + c])));
  return worst;
}

// Both profile caches are cleared after each test, so a later test loads its tables anew.
class ProfileStages : public ::testing::Test {
 protected:
  void TearDown() override {
    film_profile_cache_instance().clear();
    camera_profile_cache_instance().clear();
  }
};

TEST_F(ProfileStages, MatchOpenColorIO) {
  const int w = 53, h = 17;
  const auto pixels = profile_frame(w, h);
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Kernel>()> make;
    std::function<std::shared_ptr<TextureHolder>(Kernel&)> table;
    Interpolation interpolation;
  };
  // Table 1 is the normal table of the film profile.
  const auto film_table = [](Kernel& k) { return static_cast<FilmBaseProfileKernel&>(k).profile()->get_clut(1)->get_texture(); };
  // The curves table moves each channel along its own axis only. For such a table, tetrahedral and
  // trilinear lookups both reduce to linear interpolation on that axis, so --lut's tetrahedral
  // mode can check the trilinear stage.
  const Case cases[] = {
      {"film profile, per-channel curves, ocioconvert --lut",
       [] { return std::make_shared<FilmProfileKernel>(gpu_queue(), film_state(files().curves)); }, film_table,
       Interpolation::best},
      {"film profile, mixed channels, trilinear",
       [] { return std::make_shared<FilmProfileKernel>(gpu_queue(), film_state(files().film)); }, film_table,
       Interpolation::linear},
      {"print-film profile, mixed channels, trilinear (its compression is never applied)",
       [] {
         State state;
         name_file(state.print_options.print_media.profile, files().film, "film");
         // Compression is enabled here, yet the case expects the table alone to match OpenColorIO.
         state.print_options.print_media.compression_enabled = true;
         return std::make_shared<FilmPrintProfileKernel>(gpu_queue(), state);
       },
       film_table, Interpolation::linear},
      {"camera profile, mixed channels, trilinear",
       [] {
         State state;
         name_file(state.input.camera.profile, files().camera, "camera");
         return std::make_shared<CameraProfileKernel>(gpu_queue(), state);
       },
       [](Kernel& k) { return static_cast<CameraProfileKernel&>(k).profile()->get_clut()->get_texture(); },
       Interpolation::linear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stage = c.make();
    const auto out = test::run_stage(*stage, pixels, w, h);
    const auto table = c.table(*stage);
    ASSERT_TRUE(table);
    // A bound of 1e-4 allows for the 9-digit cube text and float lookup differences.
    EXPECT_LT(worst_difference(out, ocio_reference(table, pixels, w, h, c.interpolation)), 1e-4);
    // Alpha must come through bit for bit.
    for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], pixels[i]) << "alpha passes";
  }
}

// The stage's colour at lattice points of the tables, where a lookup is the entry itself.
TEST_F(ProfileStages, PushAndPullMixTheNeighbouringTable) {
  // The lattice has 16 entries per axis, so r / 15 lands exactly on one. Stepping by 2, 3 and 5
  // gives 8 × 6 × 4 = 192 pixels.
  const std::size_t n = 16;
  std::vector<float> pixels;
  for (std::size_t b = 0; b < n; b += 5)
    for (std::size_t g = 0; g < n; g += 3)
      for (std::size_t r = 0; r < n; r += 2) pixels.insert(pixels.end(), {r / 15.0f, g / 15.0f, b / 15.0f, 1.0f});
  const int w = static_cast<int>(pixels.size() / 4), h = 1;
  // ISO 0 gives weight 0, ±0.5 give 0.3935, and 1.5 gives 1 - e^-4.5, about 0.989.
  for (float iso : {0.0f, -0.5f, 0.5f, 1.5f}) {
    SCOPED_TRACE(iso);
    State state = film_state(files().film);
    state.film.iso_index = iso;
    FilmProfileKernel stage(gpu_queue(), state);
    const auto out = test::run_stage(stage, pixels, w, h);
    const auto normal = test::read_pixels(stage.profile()->get_clut(1)->get_texture());
    // Zero or negative ISO mixes toward table 0 and positive ISO toward table 2. At 0 the weight
    // makes the choice irrelevant.
    const auto side = test::read_pixels(stage.profile()->get_clut(iso <= 0 ? 0 : 2)->get_texture());
    const double k = 1 - std::exp(-0.5 * (2.0 * iso) * (2.0 * iso));
    if (std::fabs(iso) == 0.5f) {
      EXPECT_NEAR(k, 0.3935, 1e-4) << "39.35 % of the way";
    }
    for (int i = 0; i < w; ++i) {
      const std::size_t r = std::lround(pixels[4 * i] * 15), g = std::lround(pixels[4 * i + 1] * 15),
                        b = std::lround(pixels[4 * i + 2] * 15);
      // Red varies fastest, with four floats per texel. Example: r = 2, g = 3, b = 5 gives t = 4 ×
      // (2 + 16 × 83) = 5320.
      const std::size_t t = 4 * (r + n * (g + n * b));
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[4 * i + c], normal[t + c] + (side[t + c] - normal[t + c]) * k, 2e-6);
    }
  }
}

TEST_F(ProfileStages, CompressionAndPaperCurvesAroundTheTables) {
  const int w = 31, h = 5;
  const auto pixels = profile_frame(w, h);
  State state = film_state(files().curves);
  state.film.compression_enabled = true;
  state.film.compression_impact.value = 60.0f;
  state.film.compensate_paper = true;
  state.film.opacity.value = 80.0f;
  FilmProfileKernel stage(gpu_queue(), state);
  const auto out = test::run_stage(stage, pixels, w, h);
  // Each channel of the curves table depends on that channel alone: its entries along the
  // channel's own axis, interpolated linearly, are the lookup.
  const auto table = test::read_pixels(stage.profile()->get_clut(1)->get_texture());
  const std::size_t n = stage.profile()->get_clut(1)->get_texture()->get_width();
  const std::size_t stride[3] = {1, n, n * n};
  // Reads one axis of the table with the other two at index 0. This is valid only because each
  // channel of the curves table depends on that channel alone. At x = 1, k = n - 2 and f = 1,
  // which reads the last entry.
  const auto lookup = [&](int c, double x) {
    const double p = x * double(n - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(p), n - 2);
    const double f = p - double(k);
    return table[4 * k * stride[c] + c] * (1 - f) + table[4 * (k + 1) * stride[c] + c] * f;
  };
  for (std::size_t i = 0; i < out.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      // These are the mapped forms of the impact of 60 and the opacity of 80 set above.
      const double in = pixels[i + c], impact = 0.6;
      // Example: an input of 0.5 moves toward 0.55 by 0.6 to give 0.53. An input of -0.25 gives
      // -0.175, which is clamped to 0.
      const double x = std::clamp(in + ((0.9 * in + 0.1) - in) * impact, 0.0, 1.0);
      double r = lookup(c, x);
      r = 1.004 * r * r * r - 1.52 * r * r + 1.506 * r - 0.0004737;
      // The blend starts from the unclamped input, and only its result is clamped.
      double col = std::clamp(in + (r - in) * 0.8, 0.0, 1.0);
      col += ((-0.4416 * col * col * col + 0.9426 * col * col + 0.4978 * col - 0.0003523) - col) * impact;
      ASSERT_NEAR(out[i + c], col, 2e-5) << i << " " << c;
    }
  }
}

// With no file named, or a named file that is not there, every stage kind must return the frame
// unchanged, alpha included.
TEST_F(ProfileStages, NoTableNoChange) {
  const int w = 23, h = 6;
  const auto pixels = profile_frame(w, h);
  State no_file;  // names no file at all
  State missing = film_state("/LUTs/film/missing.xmp");
  State camera_missing;
  name_file(camera_missing.input.camera.profile, "/LUTs/camera/missing.xmp", "camera");
  const std::shared_ptr<Kernel> stages[] = {
      std::make_shared<FilmProfileKernel>(gpu_queue(), no_file),
      std::make_shared<FilmProfileKernel>(gpu_queue(), missing),
      std::make_shared<FilmPrintProfileKernel>(gpu_queue(), missing),
      std::make_shared<CameraProfileKernel>(gpu_queue(), no_file),
      std::make_shared<CameraProfileKernel>(gpu_queue(), camera_missing),
  };
  for (const auto& stage : stages) {
    const auto out = test::run_stage(*stage, pixels, w, h);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], pixels[i]) << i;
  }
}

// Direction false (the chain's) gives the sRGB encoding of the linear light a Rec. 709 frame
// stands for; direction true applies the Rec. 709 curve, then the sRGB decoding.
TEST(FilmNormalize, IntoTheTablesEncoding) {
  const int w = 29, h = 3;
  const auto pixels = test::random_frame(w, h, 5);
  const auto rec709_decode = [](double x) { return x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1 / 0.45); };
  const auto rec709_encode = [](double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; };
  const auto srgb_encode = [](double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; };
  const auto srgb_decode = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
  // Direction false checks the sRGB encoding of the Rec. 709 decoded value. Direction true checks
  // the sRGB decoding of the Rec. 709 encoded value.
  for (bool direction : {false, true}) {
    SCOPED_TRACE(direction);
    FilmNormalizeKernel stage(gpu_queue(), nullptr, nullptr, direction);
    const auto out = test::run_stage(stage, pixels, w, h);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // Alpha passes bit for bit in both directions.
      if (i % 4 == 3) {
        ASSERT_EQ(out[i], pixels[i]);
        continue;
      }
      const double x = pixels[i];
      ASSERT_NEAR(out[i], direction ? srgb_decode(rec709_encode(x)) : srgb_encode(rec709_decode(x)), 2e-5) << i;
    }
  }
}

}  // namespace
}  // namespace tessaran
