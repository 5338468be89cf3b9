/*
 * Binds the single "outputImpact" row to the output opacity. describe defines it on the Output
 * page from the default State, and update_state reads it at each render time.
 */
#include "ofx/OutputContext.h"

namespace tessaran::ofx {

namespace {

using states::Output;

// The row's range comes from the opacity field's own bounds in the State.
constexpr ParamRow<Output> kOutputRows[] = {
    {.kind = ParamKind::Double, .id = "outputImpact", .label = "Total Impact",
     .hint = "Apply global film impact correction", .increment = 1.0,
     .real = [](Output& o) -> float& { return o.opacity.value; },
     .limits = [](const Output& o) { return limits_of(o.opacity); }},
};
constexpr std::span<const ParamRow<Output>> kOutputTable{kOutputRows};

}  // namespace

OutputContext::OutputContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                             std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner), handles_(fetch_rows(owner, kOutputTable)) {}

void OutputContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("outputGroup");
  page->setHint("Output Group");
  page->setLabels("Output", "Output", "Output");
  describe_rows(desc, page, kOutputTable, default_state().output, feature_mask(), default_enable_mask());
}

// Edits need no answer here, because the value is read again at the next render.
State OutputContext::changed_param(State state, const OFX::InstanceChangedArgs&, const std::string&) { return state; }

State OutputContext::update_state(State state, const OFX::RenderArguments& args) {
  // The handle is null when the instance has no such parameter.
  if (handles_[0]) {
    read_row(kOutputTable[0], handles_[0], state.output, args.time);
  } else {
    // Without the parameter the look applies in full.
    state.output.opacity.value = state.output.opacity.max;
  }
  return state;
}

}  // namespace tessaran::ofx
