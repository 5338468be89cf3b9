#pragma once
// The overscan stage publishes its picture mask (white where the picture shows, darker over
// perforation holes) through this mix-in; listeners registered by the base chain hand it to
// the mask-aware stages.
#include <functional>
#include <memory>
#include <vector>

#include "gpu/TextureHolder.h"

namespace tessaran {

namespace impl {
struct OverscanMaskImpl {
  std::shared_ptr<TextureHolder> mask;
  std::vector<std::function<void()>> listeners;
};
}  // namespace impl

class OverscanMask {
 public:
  OverscanMask() : mask_impl_(std::make_shared<impl::OverscanMaskImpl>()) {}
  virtual void set_mask(const std::shared_ptr<TextureHolder>& mask) { mask_impl_->mask = mask; }
  virtual const std::shared_ptr<TextureHolder>& get_mask() const { return mask_impl_->mask; }
  virtual void add_listener(std::function<void()> listener) { mask_impl_->listeners.push_back(std::move(listener)); }
  virtual const std::vector<std::function<void()>>& listeners() const { return mask_impl_->listeners; }
  virtual ~OverscanMask() = default;

 protected:
  // Stores the new mask and calls every listener once, in the order of registration.
  void publish_mask(const std::shared_ptr<TextureHolder>& mask) {
    set_mask(mask);
    for (const auto& listener : listeners()) listener();
  }

 private:
  std::shared_ptr<impl::OverscanMaskImpl> mask_impl_;
};

}  // namespace tessaran
