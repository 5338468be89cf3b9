#pragma once
// Mixes the processed frame back with the frame as it entered the chain, by the output opacity.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

class OutputRows;

class OutputBlendKernel : public StripKernel {
 public:
  OutputBlendKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> unprocessed_source,
                    std::shared_ptr<TextureHolder> source = nullptr, std::shared_ptr<TextureHolder> destination = nullptr,
                    bool wait_until_completed = false, const std::string& library_path = "");

  void set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture) { unprocessed_ = texture; }
  const std::shared_ptr<TextureHolder>& get_unprocessed_source() const { return unprocessed_; }
  void update(const State& state) { state_ = state; }
  void bind_arguments(CommandEncoder& encoder) override;
  void process() override;
  using StripKernel::process;
  // The blend of `source` written straight into the host's rows (the frame's last pass): the
  // same texels process() writes into a destination of the rows' size.
  void process_into_rows(const std::shared_ptr<TextureHolder>& source, const OutputRows& rows);

 private:
  State state_;
  std::shared_ptr<TextureHolder> unprocessed_;
};

}  // namespace tessaran
