#pragma once
// One strip pass over the frame for a run of consecutive per-texel film-look stages (print,
// normaliser, expand, colour head, saturation) that the chain would otherwise run one after the
// other, each reading and writing the whole frame. The stages keep their settings and their
// formulas (FilmLookPass.cl calls each stage's strip function): the pass takes its values from
// the chain's stage objects, so a stage run alone and the same stage inside the pass agree.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/StripKernel.h"
#include "gpu/MemoryHolder.h"

namespace tessaran {

class FilmPrintKernel;
class FilmNormalizeKernel;
class FilmExpandKernel;
class ColorHeadKernel;
class FilmSaturationKernel;

class FilmLookPass : public StripKernel {
 public:
  // Bits of stages(), in run order.
  enum Stage : std::uint32_t {
    kPrint = 1u,
    kNormalize = 2u,
    kExpand = 4u,
    kColorHead = 8u,
    kSaturation = 16u,
  };

  // The stage objects whose settings the pass applies; a stage the chain has not made is null
  // and its bit is never set.
  struct Stages {
    std::shared_ptr<FilmPrintKernel> print;
    std::shared_ptr<FilmNormalizeKernel> normalize;
    std::shared_ptr<FilmExpandKernel> expand;
    std::shared_ptr<ColorHeadKernel> color_head;
    std::shared_ptr<FilmSaturationKernel> saturation;
  };

  // Where a chain puts the front and the back pass: the front one where the print would run,
  // the back one where the expand would. A stage between the normaliser and the expand (a film
  // or print profile, the Cineon transform) or between the colour head and the saturation (film
  // damage) that runs splits the stages around it; `running` holds the bits of the stages the
  // chain runs. A pass of fewer than two stages is 0: that stage runs by itself.
  struct Plan {
    std::uint32_t front = 0;
    std::uint32_t back = 0;
  };
  static Plan plan(std::uint32_t running, bool split_before_expand, bool split_before_saturation);

  FilmLookPass(void* command_queue, bool wait_until_completed = false, const std::string& library_path = "");
  ~FilmLookPass() override;

  // The stage objects; set once the chain has made them (the pass is placed before some of them).
  void set_objects(Stages stages) { objects_ = std::move(stages); }

  // Which stages the next run applies (bits of Stage); bits of stages not made are dropped.
  void set_stages(std::uint32_t stages);
  std::uint32_t stages() const { return stages_; }

  void process() override;
  using StripKernel::process;
  void bind_arguments(CommandEncoder& encoder) override;

 private:
  Stages objects_;
  std::uint32_t stages_ = 0;
  std::shared_ptr<MemoryHolder> curve_;
  std::shared_ptr<MemoryHolder> no_curve_;
  std::shared_ptr<TextureHolder> no_mask_;
};

}  // namespace tessaran
