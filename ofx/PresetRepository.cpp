/*
 * Derives the preset folder from the installation path; an empty installation path gives an empty
 * root.
 */
#include "ofx/PresetRepository.h"

#include "ofx/Identity.h"

namespace tessaran::ofx {

std::string preset_root() {
  const std::string bundle = get_installation_path();
  return bundle.empty() ? std::string() : bundle + "/Contents/Resources/profiles/";
}

}  // namespace tessaran::ofx
