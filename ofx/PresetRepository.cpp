#include "ofx/PresetRepository.h"

#include "ofx/Identity.h"

namespace tessaran::ofx {

std::string preset_root() { return get_installation_path() + "/Contents/Resources/profiles/"; }

}  // namespace tessaran::ofx
