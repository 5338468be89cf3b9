#pragma once
// The gate formats as the process-wide repository serves them, in its order.
#include <memory>
#include <vector>

#include "framework/gates/GateCatalogue.h"

namespace gates_test {

std::vector<std::shared_ptr<const tessaran::OverscanBundleDefinition>> served_formats();

}  // namespace gates_test
