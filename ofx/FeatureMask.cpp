/*
 * Turns the build's feature mask into the available flags of the State's sections, one bit per
 * section, with the input and print-option sections gated by an extra test first.
 */
#include "ofx/FeatureMask.h"

namespace tessaran::ofx {

namespace {

// True when any bit of `bits` is set in `mask`, so a multi-bit argument is an any-of test.
bool has(std::uint32_t mask, std::uint32_t bits) { return (mask & bits) != 0; }

}  // namespace

void apply_feature_mask(State& s, std::uint32_t m) {
  if (has(m, 0x1)) {
    s.input.enabled = true;
    s.input.camera.available = has(m, 0x2);
    s.input.ca_reduction.available = has(m, 0x4);
  } else {
    // Without bit 0x1 the whole input section is switched off, and its camera and CA reduction
    // flags are left as they were.
    s.input.available = false;
  }
  s.film.available = has(m, 0x8);
  s.input.developer.available = has(m, 0x80000);
  s.film_compression.available = has(m, 0x40000);
  s.expand.available = has(m, 0x10);
  // 0x40a0 is 0x20 | 0x80 | 0x4000: with only 0x20 set, print options become available while
  // colour head and print media stay off.
  if (has(m, 0x40a0)) {
    s.print_options.available = has(m, 0x4020);
    s.print_options.color_head.available = has(m, 0x4080);
    s.print_options.print_media.available = has(m, 0x40);
  } else {
    s.print_options.available = false;
    s.print_options.color_head.available = false;
    s.print_options.print_media.available = false;
  }
  s.output.false_colors.available = has(m, 0x2000);
  s.grain_options.available = has(m, 0x100);
  s.halation_options.available = has(m, 0x200);
  s.bloom_options.available = has(m, 0x800);
  s.vignette_options.available = has(m, 0x1000);
  s.film_breath.available = has(m, 0x4000);
  s.gate_weave.available = has(m, 0x8000);
  s.film_damage.available = has(m, 0x100000);
  s.overscan.available = has(m, 0x200000);
  s.output.available = has(m, 0x10000);
  s.blur.available = has(m, 0x40000000);
  s.color_checker.available = has(m, 0x80000000u);
}

}  // namespace tessaran::ofx
