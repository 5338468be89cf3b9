/*
 * Binds the mapped temperature and tint of a stored state copy to slots 2 and 3 of a white-balance
 * strip pass; update replaces that copy between runs.
 */
#include "framework/WhiteBalance.h"

namespace tessaran {

WBKernel::WBKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                   const std::string& library_path)
    : StripKernel(command_queue, "kernel_white_balance", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

void WBKernel::bind_arguments(CommandEncoder& encoder) {
  encoder.bind_value(state_.input.wb.temperature.mapped(), 2);
  encoder.bind_value(state_.input.wb.tint.mapped(), 3);
}

}  // namespace tessaran
