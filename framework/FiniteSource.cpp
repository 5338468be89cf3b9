/*
 * Sets up a strip kernel that runs kernel_finite_source from source to destination; it adds no
 * state or arguments, leaving the run to StripKernel.
 */
#include "framework/FiniteSource.h"

namespace tessaran {

FiniteSource::FiniteSource(void* command_queue, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                           const std::string& library_path)
    : StripKernel(command_queue, "kernel_finite_source", std::move(source), std::move(destination), wait_until_completed,
             library_path) {}

FiniteSource::~FiniteSource() = default;

}  // namespace tessaran
