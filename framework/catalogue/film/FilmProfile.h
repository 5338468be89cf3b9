#pragma once
// The GPU form of a film or print-film profile: up to four colour tables (the profile kernel
// uses the under-exposed, normal and over-exposed ones in slots 0, 1 and 2) as LUT textures of
// one layout, bound to one command queue. Made and filled by the film profile cache.
#include <array>
#include <memory>

#include "common/Error.h"
#include "framework/states/StreamSpace.h"
#include "gpu/CLutTransform.h"
#include "gpu/Command.h"
#include "framework/catalogue/film/MLutXmp.h"

namespace tessaran {

class FilmProfile : public Command {
 public:
  static constexpr std::size_t kSlots = 4;
  // Tables a film profile needs: under-exposed, normal and over-exposed.
  static constexpr std::size_t kRequiredTables = 3;

  FilmProfile(void* command_queue, int target_type, const states::StreamSpace& space, int option,
              bool wait_completed);
  ~FilmProfile() override;

  // 604 for a record of fewer than three images, else the first image error (earlier slots keep
  // their tables). Images past the fourth are ignored. GPU failures are thrown.
  Error make_clut_transforms(const platform::MLutXmpData& record);

  // Slot 0..3 (checked); empty when the record had no image for it.
  const std::shared_ptr<CLutTransform>& get_clut(std::size_t index) const { return cluts_.at(index); }
  const states::StreamSpace& space() const { return space_; }
  int option() const { return option_; }
  int target_type() const { return target_type_; }

 private:
  states::StreamSpace space_;
  int option_;
  std::array<std::shared_ptr<CLutTransform>, kSlots> cluts_;
  int target_type_;
};

}  // namespace tessaran
