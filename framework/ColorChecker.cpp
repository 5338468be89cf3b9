/*
 * Draws a reference colour chart in place of the frame: choose turns a chart index into a device
 * buffer of Lab triples plus the chart's rows and columns, and bind_arguments hands those to the
 * chart kernel. The buffer is rebuilt only when the chosen index changes. An unknown or partial
 * chart leaves lab_ empty, and binding then throws, so callers check has_chart first.
 */
#include "framework/ColorChecker.h"

#include <stdexcept>
#include <vector>

#include "common/Log.h"
#include "framework/assets/ColorCharts.h"
#include "gpu/MemoryHolder.h"

namespace tessaran {

ColorCheckerKernel::ColorCheckerKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                       std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                       const std::string& library_path)
    : StripKernel(command_queue, "kernel_color_checker", std::move(source), std::move(destination),
                  wait_until_completed, library_path) {
  // target_ starts at -1, so a first choice of -1 returns at once with no chart.
  choose(state.color_checker.target);
}

ColorCheckerKernel::~ColorCheckerKernel() = default;

void ColorCheckerKernel::update(const State& state) {
  choose(state.color_checker.target);
  log_error(state.color_checker.enabled && !lab_,
            "Color checker: chart %d cannot be drawn (unknown or not carried whole); the frame passes through",
            static_cast<int>(state.color_checker.target));
}

void ColorCheckerKernel::choose(std::int32_t target) {
  // The same index as before keeps the current buffer and sizes, whether or not they hold a chart.
  if (target == target_) return;
  target_ = target;
  // Cleared before validation so that a failed choice never leaves the previous chart's table
  // behind.
  lab_.reset();
  rows_ = columns_ = 0;
  if (target < 0 || static_cast<std::size_t>(target) >= kColorChartCount) return;
  const ColorChart& chart = color_chart(static_cast<std::size_t>(target));
  // Only a chart carried whole is drawn (lab_triples is empty otherwise): a partial one would
  // show invented patches.
  const std::vector<float> lab = chart.lab_triples();
  if (lab.empty()) return;
  // A table of a few hundred floats: made when the choice changes, not per pass.
  lab_ = MemoryHolder::Make(get_command_queue(), lab.data(), lab.size() * sizeof(float));
  rows_ = static_cast<std::int32_t>(chart.rows());
  columns_ = static_cast<std::int32_t>(chart.columns());
}

void ColorCheckerKernel::bind_arguments(CommandEncoder& encoder) {
  if (!lab_) throw std::runtime_error("Color checker: no chart to draw");
  encoder.bind_memory(lab_, 2);
  encoder.bind_value(rows_, 3);
  encoder.bind_value(columns_, 4);
}

}  // namespace tessaran
