/*
 * Describes, fetches and reads the seed through one single-row parameter table handed to the
 * shared row helpers. describe_seed puts that row on the first time-varying page the descriptor
 * already holds, so at most one seed is defined; fetch_seed and read_seed then use the same row.
 */
#include "ofx/SeedParam.h"

#include <limits>
#include <span>

#include "ofx/ParamRows.h"

namespace tessaran::ofx {

namespace {

constexpr ParamRow<State> kSeedParamRows[] = {
    {.kind = ParamKind::Integer, .id = kSeedParam, .label = "Seed",
     .hint = "Where the random grain, breath, weave and damage start: the same seed gives the same film in "
             "every render; give two layers different seeds for different grain",
     .limits = [](const State& s) {
       // The row's first value comes from the State passed in, and the range runs from 0 to the
       // largest 32-bit integer, so no negative seed can be set.
       return Limits{static_cast<double>(s.seed), 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())};
     },
     .integer = [](State& s) -> std::int32_t& { return s.seed; }, .animates = false},
};
constexpr std::span<const ParamRow<State>> kSeedParamTable{kSeedParamRows};

// The pages of the sections whose frames change with time, in the order the host shows them.
constexpr const char* kTimeVaryingPages[] = {"grainGroup", "filmDamageGroup", "filmBreath", "gateWeave",
                                             "overscanName"};

}  // namespace

void describe_seed(OFX::ImageEffectDescriptor& desc, std::uint32_t feature_mask) {
  for (const char* id : kTimeVaryingPages) {
    auto* page = dynamic_cast<OFX::PageParamDescriptor*>(desc.getParamDescriptor(id));
    // A missing page gives null here and the loop tries the next id.
    if (!page) continue;
    describe_rows(desc, page, kSeedParamTable, default_state(), feature_mask, 0);
    // Stops at the first page found so that the seed is defined only once.
    return;
  }
}

OFX::IntParam* fetch_seed(OFX::ImageEffect* effect) {
  // The table has one row, so the first handle is the seed's.
  return static_cast<OFX::IntParam*>(fetch_rows(effect, kSeedParamTable).front());
}

void read_seed(OFX::IntParam* param, State& state, double time) { read_row(kSeedParamTable.front(), param, state, time); }

}  // namespace tessaran::ofx
