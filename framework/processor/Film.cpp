#include "framework/processor/Film.h"

#include "framework/GrainTextures.h"

namespace tessaran::processor {

Film::Film(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> external_mask,
           bool wait_until_completed, const std::string& library_path)
    : Filter(command_queue, source, destination, wait_until_completed, library_path) {
  base = std::make_shared<Base>(command_queue, state, source, destination, wait_until_completed, library_path);
  post = std::make_shared<Post>(command_queue, state, source, source, destination, wait_until_completed, library_path);
  name = "Film Filter";
  // The frame between the base and the post chain is frame-sized, and hosts have a chain made
  // for every frame: on a CPU device a new texture's memory is mapped by the first pass that
  // writes it (a page fault per 4 KiB) and unmapped when the frame ends. Frames of one size
  // borrow it from the pool that keeps the grain's softened frame, of the same description.
  set_texture_factory([](void* queue, const TextureDesc& desc) {
    return grain_texture_pool().lend(queue, desc, GrainTextureRole::frame);
  });
  add(std::static_pointer_cast<Filter>(base), true, true);
  add(std::static_pointer_cast<Filter>(post), true, true);
  base->set_external_mask(external_mask);
  finite_ = std::make_shared<FiniteSource>(command_queue, nullptr, nullptr, wait_until_completed, library_path);
  if (state.color_checker.available) {
    color_checker_ = std::make_shared<ColorCheckerKernel>(command_queue, state, nullptr, nullptr,
                                                          wait_until_completed, library_path);
  }
  update(state);
}

Film::~Film() = default;

void Film::update(const State& state) {
  base->update(state);
  post->update(state);
  if (color_checker_) {
    color_checker_->update(state);
    draw_chart_ = state.color_checker.enabled && color_checker_->has_chart();
  }
}

void Film::set_source(const std::shared_ptr<TextureHolder>& texture) {
  Filter::set_source(texture);
  post->set_unprocessed_source(texture);
}

void Film::process(bool in_place) {
  const auto source = get_source();
  if (!source || !get_destination() || (source_finite_ && !draw_chart_)) {
    Filter::process(in_place);
    return;
  }
  TextureDesc desc = source->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  auto finite = TextureHolder::Make(get_command_queue(), desc, nullptr);
  // The chart is finite by construction and does not read the source.
  if (draw_chart_)
    color_checker_->process(source, finite);
  else
    finite_->process(source, finite);
  // The chains and the output blend see the finite copy (or the chart); the caller's source
  // comes back whatever the run does.
  struct Restore {
    Film& film;
    std::shared_ptr<TextureHolder> source;
    ~Restore() { film.set_source(source); }
  } restore{*this, source};
  set_source(finite);
  Filter::process(in_place);
}

bool Film::varies_over_time(const State& state) {
  if (!state.enabled) return false;
  const auto on = [](bool available, bool enabled) { return available && enabled; };
  return on(state.grain_options.available, state.grain_options.enabled) ||
         on(state.film_breath.available, state.film_breath.enabled) ||
         on(state.gate_weave.available, state.gate_weave.enabled) ||
         (on(state.film_damage.available, state.film_damage.enabled) && !state.film_damage.freeze) ||
         (on(state.overscan.available, state.overscan.enabled) && !state.overscan.static_gate);
}

}  // namespace tessaran::processor
