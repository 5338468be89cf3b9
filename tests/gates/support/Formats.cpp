/*
 * Collects every format the process-wide gate repository serves, fetching each by the keys its
 * list returns, in that order.
 */
#include "gates/support/Formats.h"

#include <cstdint>

#include "framework/gates/GateRepository.h"

namespace gates_test {

std::vector<std::shared_ptr<const tessaran::OverscanBundleDefinition>> served_formats() {
  auto& repository = tessaran::gate_repository_instance();
  std::vector<std::shared_ptr<const tessaran::OverscanBundleDefinition>> result;
  for (std::uint64_t key : repository.list()) result.push_back(repository.get(key));
  return result;
}

}  // namespace gates_test
