/*
 * Implements the effect instance. The constructor builds one context per section present in the
 * feature mask, fetches the shared parameters and clips, and seeds both State records with a first
 * refresh. changedParam runs under the recursive mutex: it lets each context amend the render
 * State, then copies the result into the working State. refresh_state folds every context's
 * update_state into the working State at the render time and publishes the result as the render
 * State. current_state repeats that fold on a copy, so a query disturbs neither record.
 * process_frame wraps one frame's run of the film chain.
 */
#include "ofx/Interaction.h"

#include <utility>

#include "framework/AnimationRecord.h"
#include "framework/processor/Film.h"
#include "ofx/EffectContext.h"
#include "ofx/FeatureMask.h"
#include "ofx/Identity.h"
#include "ofx/SeedParam.h"

namespace tessaran::ofx {

Interaction::Interaction(OfxImageEffectHandle handle, std::shared_ptr<platform::User> user, const std::string& label,
                         std::uint32_t feature_mask, std::uint32_t default_enable_mask)
    : OFX::ImageEffect(handle),
      label_(display_label(label)),
      feature_mask_(feature_mask),
      default_enable_mask_(default_enable_mask),
      user_(std::move(user)) {
  // Contexts are built in kCreationOrder and stored by section index; a section the mask leaves
  // out keeps a null slot.
  const ContextArgs context_args{feature_mask_, default_enable_mask_, user_, this};
  for (Section section : kCreationOrder) {
    if (section_present(section, feature_mask_)) {
      slots_[static_cast<std::size_t>(section)] = make_context(section, context_args);
    }
  }
  apply_feature_mask(render_state_, feature_mask_);

  update_order_.reserve(kSectionCount);
  // update_order_ takes every slot named by kUpdateOrder, null ones included, so each loop over it
  // has to skip empty entries.
  for (Section section : kUpdateOrder) update_order_.push_back(slots_[static_cast<std::size_t>(section)]);

  precision_ = fetch_checked<OFX::StrChoiceParam>(this, "precisionComputation");
  seed_ = fetch_seed(this);
  output_clip_ = fetchClip(kOfxImageEffectOutputClipName);
  source_clip_ = fetchClip(kOfxImageEffectSimpleSourceClipName);

  // The precision is read before working_state_ is copied, so the first refresh starts from the
  // instance's real precision.
  render_state_.input.precision_half = is_half_precision();
  working_state_ = render_state_;

  // The arguments are value-initialised, so this first refresh runs at time zero.
  OFX::RenderArguments at_zero{};
  refresh_state(at_zero);
}

Interaction::~Interaction() = default;

bool Interaction::is_half_precision() const {
  // An instance without the precision parameter always works in full precision.
  if (!precision_) return false;
  std::string value;
  precision_->getValue(value);
  return value == "half";
}

State Interaction::refresh_state(const OFX::RenderArguments& args) {
  std::lock_guard lock(mutex_);
  for (const auto& context : update_order_) {
    if (context) working_state_ = context->update_state(working_state_, args);
  }
  // The seed is read after all contexts have run, so it is the last value written into the State.
  read_seed(seed_, working_state_, args.time);
  render_state_ = working_state_;
  // Only the render copy is advanced, so working_state_ never carries one frame's animated values
  // into the next fold.
  prepare_frame(args.time);
  return render_state_;
}

void Interaction::prepare_frame(double time) { processor::AnimationRecord::advance(render_state_, time); }

State Interaction::render_state_copy() {
  std::lock_guard lock(mutex_);
  return render_state_;
}

State Interaction::current_state(double time) {
  std::lock_guard lock(mutex_);
  OFX::RenderArguments args{};
  args.time = time;
  // This starts from a copy of working_state_ and never calls prepare_frame, so the instance's
  // records and the animation stay untouched.
  State state = working_state_;
  for (const auto& context : update_order_) {
    if (context) state = context->update_state(state, args);
  }
  read_seed(seed_, state, time);
  state.frame_time = time;
  return state;
}

void Interaction::getClipPreferences(OFX::ClipPreferencesSetter& preferences) {
  // Both clips ask for float RGBA; a clip the host did not give is skipped.
  for (OFX::Clip* clip : {source_clip_, output_clip_}) {
    if (!clip) continue;
    preferences.setClipComponents(*clip, OFX::ePixelComponentRGBA);
    preferences.setClipBitDepth(*clip, OFX::eBitDepthFloat);
  }
  preferences.setOutputHasContinuousSamples(false);
  // Switches are not animated, so any time gives the answer.
  preferences.setOutputFrameVarying(processor::Film::varies_over_time(current_state(0.0)));
}

void Interaction::changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) {
  std::lock_guard lock(mutex_);
  // Only the disable-all branch depends on the reason for the change.
  const bool user_edit = args.reason == OFX::eChangeUserEdit;
  if (name == "exportButton") {
    open_lut_generator(args.time);
  } else if (name == "allDisableButton" && user_edit) {
    for (const auto& context : update_order_) {
      if (context) render_state_ = context->disable(render_state_, args, name);
    }
  } else if (name == "filmDownloadButton" || name == "printDownloadButton" || name == "cameraDownloadButton" ||
             name == "updateButton") {
    // The fetcher blocks until it exits, so the contexts reload profiles only after any download
    // has finished.
    open_profile_fetcher();
    for (const auto& context : update_order_) {
      if (context) render_state_ = context->profiles_updated(render_state_, args, name);
    }
  }
  // The precision is re-read on every edit, whatever parameter changed.
  render_state_.input.precision_half = is_half_precision();
  for (const auto& context : update_order_) {
    if (context) render_state_ = context->changed_param(render_state_, args, name);
  }
  // The next refresh starts its fold from the edited render State.
  working_state_ = render_state_;
}

bool Interaction::process_frame(void* queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                                const std::shared_ptr<TextureHolder>& destination, bool source_finite,
                                OutputRows* output_rows) {
  // A new Film is built for each frame; the result only reports whether the chain wrote the host's
  // rows itself.
  auto film = std::make_shared<processor::Film>(queue, state);
  film->set_source(source);
  film->set_source_finite(source_finite);
  film->set_destination(destination);
  film->set_output_rows(output_rows);
  film->process();
  return film->wrote_output_rows();
}

}  // namespace tessaran::ofx
