#pragma once
// The whole per-frame effect: the base chain, then the post chain. The plug-in layer builds one
// per frame, gives it the frame's source and destination and runs it once.
#include <memory>
#include <string>

#include "framework/ColorChecker.h"
#include "framework/Filter.h"
#include "framework/FiniteSource.h"
#include "framework/processor/Base.h"
#include "framework/processor/Post.h"
#include "framework/states/State.h"

namespace tessaran::processor {

class Film : public Filter {
 public:
  Film(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
       std::shared_ptr<TextureHolder> destination = nullptr, std::shared_ptr<TextureHolder> external_mask = nullptr,
       bool wait_until_completed = false, const std::string& library_path = "");
  ~Film() override;

  void update(const State& state);

  // True when the frame this State renders differs from one frame to the next over a still
  // source: grain (film or scan) is a new pattern every frame, and film breath, gate weave,
  // damage that is not frozen and the gate and perforation frames of an overscan without a
  // static gate follow the frame time. Hosts cache a frame of an effect that does not say so
  // and show it for the whole range.
  static bool varies_over_time(const State& state);
  // Also hands the texture to the output blend, so it mixes with exactly the frame the chain
  // starts from.
  void set_source(const std::shared_ptr<TextureHolder>& texture) override;
  // Runs the chains on a finite copy of the source (framework/FiniteSource.h); the source
  // itself is left as it is. A source the caller marked finite is used as it is. With the
  // colour checker on, the chains and the output blend start from the chart instead, so its
  // known colours go through the whole look, mix with themselves at any opacity and keep
  // alpha 1.
  using Filter::process;
  void process(bool in_place) override;
  // The source holds only finite values within the half-float range (an upload that made it
  // so): the chain skips its finite copy, a frame-sized pass and texture.
  void set_source_finite(bool finite) { source_finite_ = finite; }
  // The host's output rows, which the post chain's last pass may write itself instead of the
  // destination (Post::set_output_rows); wrote_output_rows() tells after a run whether it did.
  void set_output_rows(OutputRows* rows) { post->set_output_rows(rows); }
  bool wrote_output_rows() const { return post->wrote_output_rows(); }

  std::shared_ptr<Base> base;
  std::shared_ptr<Post> post;

 private:
  std::shared_ptr<FiniteSource> finite_;
  std::shared_ptr<ColorCheckerKernel> color_checker_;  // made when its section is available
  bool draw_chart_ = false;
  bool source_finite_ = false;
};

}  // namespace tessaran::processor
