// Turns the packaged description of the 140-patch target (Argyll's ColorCheckerSG.ti2, Debian
// package argyll-ref) into the L*a*b* rows the 140-patch chart carries:
//
//   tessaran_color_chart_generator <ColorCheckerSG.ti2> <output .inc>
//
// The file lists each patch by its location ("A01" .. "N10": letter = column left to right,
// number = row top to bottom) with CIE XYZ (Y of the perfect diffuser = 100). Its XYZ are not
// relative to D50: read as D50 the white frame patches come out near a* +7, b* +4, a pink
// white no print of the target shows. So the file's own white (the mean of the white frame
// patches of its first row) is adapted to the D50 white with the Bradford transform, as ICC
// colour management adapts a measurement white, and then converted to L*a*b* (D50). The output
// is a C++ table of 10 rows of 14 patches with two decimals, the precision the chart holds.
//
// Exits non-zero with a message naming the file when it is missing or does not hold exactly
// the 140 locations of a 14 x 10 grid with finite, non-negative XYZ.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 10;
constexpr int kColumns = 14;

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// ICC D50 white (Y = 100).
constexpr Vec3 kD50 = {96.422, 100.0, 82.521};
constexpr Mat3 kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

Vec3 apply(const Mat3& m, const Vec3& v) {
  Vec3 out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return out;
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return out;
}

Mat3 inverse(const Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 out{};
  out[0] = {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
            (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det};
  out[1] = {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
            (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det};
  out[2] = {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
            (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
  return out;
}

// Bradford adaptation from white `from` to white `to` (both with Y = 100).
Mat3 bradford(const Vec3& from, const Vec3& to) {
  const Vec3 s = apply(kBradford, from), d = apply(kBradford, to);
  Mat3 scale{};
  for (int i = 0; i < 3; ++i) scale[i][i] = d[i] / s[i];
  return multiply(inverse(kBradford), multiply(scale, kBradford));
}

// CIE 1976 L*a*b* with the exact CIE constants (epsilon 216/24389, kappa 24389/27).
Vec3 lab_d50(const Vec3& xyz) {
  const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  const double fx = f(xyz[0] / kD50[0]), fy = f(xyz[1] / kD50[1]), fz = f(xyz[2] / kD50[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

int fail(const std::string& message) {
  std::cerr << "tessaran_color_chart_generator: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: tessaran_color_chart_generator <ColorCheckerSG.ti2> <output.inc>");
  const std::string input = argv[1];
  std::ifstream in(input);
  if (!in) return fail("cannot read " + input + " (Debian package argyll-ref)");

  int loc_field = -1, x_field = -1, y_field = -1, z_field = -1;
  int field_index = 0;  // field names may span lines; their position counts across them
  std::array<std::array<Vec3, kColumns>, kRows> xyz{};
  std::array<std::array<bool, kColumns>, kRows> seen{};
  int patches = 0;
  enum class Section { header, format, data, done } section = Section::header;
  std::string line;
  while (section != Section::done && std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (section == Section::header) {
      if (first == "BEGIN_DATA_FORMAT") section = Section::format;
      if (first == "BEGIN_DATA") section = Section::data;
      continue;
    }
    if (section == Section::format) {
      for (std::string name = first;; ) {
        if (name == "END_DATA_FORMAT") {
          section = Section::header;
          break;
        }
        if (name == "SAMPLE_LOC") loc_field = field_index;
        if (name == "XYZ_X") x_field = field_index;
        if (name == "XYZ_Y") y_field = field_index;
        if (name == "XYZ_Z") z_field = field_index;
        ++field_index;
        if (!(words >> name)) break;
      }
      continue;
    }
    if (first == "END_DATA") {
      section = Section::done;
      continue;
    }
    if (loc_field < 0 || x_field < 0 || y_field < 0 || z_field < 0)
      return fail(input + ": no SAMPLE_LOC and XYZ_X/Y/Z fields before the data");
    std::vector<std::string> fields{first};
    for (std::string w; words >> w;) fields.push_back(w);
    const int needed = std::max({loc_field, x_field, y_field, z_field});
    if (static_cast<int>(fields.size()) <= needed) return fail(input + ": short data line: " + line);
    std::string loc = fields[loc_field];
    if (loc.size() >= 2 && loc.front() == '"' && loc.back() == '"') loc = loc.substr(1, loc.size() - 2);
    int row = -1;
    const int column = loc.empty() ? -1 : loc[0] - 'A';
    try {
      row = std::stoi(loc.substr(1)) - 1;
    } catch (const std::exception&) {
    }
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows || seen[row][column])
      return fail(input + ": unexpected or repeated patch location \"" + loc + "\"");
    Vec3 v{};
    try {
      v = {std::stod(fields[x_field]), std::stod(fields[y_field]), std::stod(fields[z_field])};
    } catch (const std::exception&) {
      return fail(input + ": unreadable XYZ at " + loc);
    }
    for (double c : v)
      if (!std::isfinite(c) || c < 0) return fail(input + ": XYZ out of range at " + loc);
    xyz[row][column] = v;
    seen[row][column] = true;
    ++patches;
  }
  if (patches != kRows * kColumns)
    return fail(input + ": " + std::to_string(patches) + " patches, expected " + std::to_string(kRows * kColumns));

  // The white frame patches of the first row: those within 10 % of its brightest.
  double brightest = 0;
  for (const Vec3& v : xyz[0]) brightest = std::max(brightest, v[1]);
  Vec3 white{};
  int whites = 0;
  for (const Vec3& v : xyz[0]) {
    if (v[1] < 0.9 * brightest) continue;
    for (int i = 0; i < 3; ++i) white[i] += v[i];
    ++whites;
  }
  if (whites == 0 || white[1] <= 0) return fail(input + ": no white patch in the first row");
  const Vec3 source_white = {white[0] / white[1] * 100.0, 100.0, white[2] / white[1] * 100.0};
  const Mat3 adapt = bradford(source_white, kD50);

  std::ostringstream out;
  out << "// Generated by tessaran_color_chart_generator from " << input << "; do not edit.\n"
      << "// The 140-patch target as packaged, L*a*b* (D50) after Bradford adaptation of its white\n"
      << "// (x " << source_white[0] / 100.0 << ", z " << source_white[2] / 100.0 << " of Y) to D50.\n"
      << "constexpr LabPatch kSg140Packaged[" << kRows << "][" << kColumns << "] = {\n";
  char cell[64];
  for (int r = 0; r < kRows; ++r) {
    out << "    {";
    for (int c = 0; c < kColumns; ++c) {
      const Vec3 lab = lab_d50(apply(adapt, xyz[r][c]));
      // Two decimals; +0.0 turns a rounded -0.00 into 0.00.
      std::snprintf(cell, sizeof(cell), "{%.2ff, %.2ff, %.2ff}", std::round(lab[0] * 100) / 100 + 0.0,
                    std::round(lab[1] * 100) / 100 + 0.0, std::round(lab[2] * 100) / 100 + 0.0);
      out << cell << (c + 1 < kColumns ? ", " : "");
    }
    out << "},\n";
  }
  out << "};\n";

  const std::string output = argv[2];
  std::ofstream file(output, std::ios::trunc);
  file << out.str();
  if (!file) return fail("cannot write " + output);
  return 0;
}
