#pragma once
// The second chain of a frame: the processed frame blended back with the untouched source,
// the gate weave, and the monitoring displays between an input and an output colour transform.
#include <memory>
#include <string>

#include "framework/Filter.h"
#include "framework/states/State.h"

namespace tessaran {

class StreamTransform;
class FalseColorsKernel;
class ClippingColorsKernel;
class OutputBlendKernel;
class GateWeaveKernel;
class OutputRows;

namespace processor {

class Post : public Filter {
 public:
  Post(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
       std::shared_ptr<TextureHolder> unprocessed_source = nullptr, std::shared_ptr<TextureHolder> destination = nullptr,
       bool wait_until_completed = false, const std::string& library_path = "");
  ~Post() override;

  void update(const State& state);
  // The frame the output blend mixes back in; no effect without an output blend.
  void set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture);
  // The host's output rows (null: none). When the output blend is the only pass to run, a run
  // blends straight into them and leaves the destination as it was: the blend and the download
  // are one pass over the frame instead of an image written and read back.
  void set_output_rows(OutputRows* rows) { output_rows_ = rows; }
  // True when the last run wrote its result into the output rows instead of the destination.
  bool wrote_output_rows() const { return wrote_output_rows_; }

  using Filter::process;
  void process(bool in_place) override;

  std::shared_ptr<StreamTransform> stream_in;
  std::shared_ptr<StreamTransform> stream_out;
  std::shared_ptr<FalseColorsKernel> false_colors;
  std::shared_ptr<ClippingColorsKernel> clipping_colors;
  std::shared_ptr<OutputBlendKernel> output_blend;
  std::shared_ptr<GateWeaveKernel> gate_weave;

 private:
  // The output blend runs and nothing after it.
  bool blend_is_last_pass() const;

  OutputRows* output_rows_ = nullptr;
  bool wrote_output_rows_ = false;
};

}  // namespace processor
}  // namespace tessaran
