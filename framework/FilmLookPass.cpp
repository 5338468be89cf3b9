/*
 * Fuses a run of consecutive per-texel film stages into one strip dispatch. plan() decides, when
 * the chain is built, which stages go into a front pass and which into a back pass. set_objects
 * and set_stages then supply the stage objects and the bits for the next run. process fetches the
 * print curve, and bind_arguments binds every stage's values, using neutral values for stages that
 * are off.
 */
#include "framework/FilmLookPass.h"

#include <bit>

#include "framework/ColorHead.h"
#include "framework/FilmExpand.h"
#include "framework/FilmPrint.h"
#include "framework/FilmProfileKernel.h"
#include "framework/FilmSaturation.h"

namespace tessaran {

FilmLookPass::Plan FilmLookPass::plan(std::uint32_t running, bool split_before_expand, bool split_before_saturation) {
  Plan plan;
  // Expand and colour head always go together. Saturation follows them unless it is split off, in
  // which case it is in neither pass and runs alone.
  const std::uint32_t middle = running & (kExpand | kColorHead), last = running & kSaturation;
  plan.front = running & (kPrint | kNormalize);
  // Example: running = print|expand|saturation, split before expand, no split before saturation.
  // front is print alone, back is expand|saturation. The loop below then zeroes front (one bit)
  // and keeps back.
  std::uint32_t& after_split = split_before_expand ? plan.back : plan.front;
  after_split |= middle;
  if (!split_before_saturation) after_split |= last;
  for (std::uint32_t* pass : {&plan.front, &plan.back})
    if (std::popcount(*pass) < 2) *pass = 0;
  return plan;
}

FilmLookPass::FilmLookPass(void* command_queue, bool wait_until_completed, const std::string& library_path)
    : StripKernel(command_queue, "kernel_film_look_pass", nullptr, nullptr, wait_until_completed, library_path) {}

FilmLookPass::~FilmLookPass() = default;

void FilmLookPass::set_stages(std::uint32_t stages) {
  // Clearing bits here means bind_arguments never reaches a stage object that is null.
  if (!objects_.print) stages &= ~kPrint;
  if (!objects_.normalize) stages &= ~kNormalize;
  if (!objects_.expand) stages &= ~kExpand;
  if (!objects_.color_head) stages &= ~kColorHead;
  if (!objects_.saturation) stages &= ~kSaturation;
  stages_ = stages;
}

void FilmLookPass::process() {
  // Reset so that a run without print binds the one-float buffer rather than a curve left from an
  // earlier run.
  curve_.reset();
  if (stages_ & kPrint) curve_ = objects_.print->prepare_curve();
  StripKernel::process();
}

void FilmLookPass::bind_arguments(CommandEncoder& encoder) {
  // Arguments of a stage that does not run are still bound (with neutral values), as the
  // kernel has them all.
  if (!curve_) {
    // Made on first need and reused on every later run without a print stage.
    if (!no_curve_) no_curve_ = MemoryHolder::Make(get_command_queue(), nullptr, sizeof(float));
    curve_ = no_curve_;
  }
  std::shared_ptr<TextureHolder> mask;
  if (stages_ & kColorHead) mask = objects_.color_head->mask();
  if (!mask) {
    if (!no_mask_) {
      // The 1x1 texture takes its format from the source of the first run that needs it and is
      // kept for later runs.
      TextureDesc desc = get_source()->get_desc();
      desc.width = 1;
      desc.height = 1;
      desc.depth = 1;
      desc.label = "FilmLookPass no mask";
      no_mask_ = TextureHolder::Make(get_command_queue(), desc);
    }
    mask = no_mask_;
  }
  encoder.bind_texture(mask, 2);
  encoder.bind_memory(curve_, 3);
  encoder.bind_value(stages_, 4);

  const bool print = stages_ & kPrint;
  encoder.bind_value(print ? objects_.print->color_density() : 0.0f, 5);
  encoder.bind_value(print ? objects_.print->opacity() : 0.0f, 6);
  // 0 whenever the normaliser is off, whatever its direction.
  encoder.bind_value((stages_ & kNormalize) && objects_.normalize->direction() ? 1u : 0u, 7);

  const auto levels = (stages_ & kExpand) ? FilmExpandKernel::levels_of(objects_.expand->state())
                                          : FilmExpandKernel::Levels{0.0f, 1.0f, 0.0f, 0};
  encoder.bind_value(levels.black_point, 8);
  encoder.bind_value(levels.white_point, 9);
  encoder.bind_value(levels.impact, 10);
  encoder.bind_value(levels.mode, 11);

  const auto head = (stages_ & kColorHead) ? ColorHeadKernel::settings_of(objects_.color_head->state())
                                           : ColorHeadKernel::Settings{0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  encoder.bind_value(head.yellow, 12);
  encoder.bind_value(head.magenta, 13);
  encoder.bind_value(head.cyan, 14);
  encoder.bind_value(head.compensation, 15);
  encoder.bind_value(head.preserve_exposure, 16);
  encoder.bind_value(head.shadows, 17);
  encoder.bind_value(head.midtones, 18);
  encoder.bind_value(head.highlights, 19);
  encoder.bind_value(head.opacity, 20);
  encoder.bind_value(head.blending, 21);

  // The saturation level is a constant of the saturation kernel and is bound whether or not
  // saturation runs. When it is off, 1.0 goes in slot 23.
  encoder.bind_value(FilmSaturationKernel::kLevel, 22);
  encoder.bind_value((stages_ & kSaturation) ? FilmSaturationKernel::saturation_of(objects_.saturation->state()) : 1.0f,
                     23);
}

}  // namespace tessaran
