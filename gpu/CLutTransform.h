#pragma once
// Converting a colour table into another layout and size: an identity table of the target
// layout is looked up through the source table, entry by entry.
#include <memory>
#include <string>

#include "gpu/CLut.h"

namespace tessaran {

// Reinterprets a Hald image (level L, L^3 x L^3 texels) in memory order as a 3D table of size
// L^2: red fastest, then green, then blue.
class CLutHaldTo3DTransform : public CLut {
 public:
  CLutHaldTo3DTransform(void* command_queue, const std::shared_ptr<CLut>& source);
  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::uint64_t get_size() const override { return size_; }
  Type get_lut_type() const override { return lut_3d; }

 private:
  std::shared_ptr<TextureHolder> texture_;
  std::uint64_t size_ = 0;
};

// Runs one conversion kernel at once: the identity is read (argument 0), the output written
// (argument 1) and the source table sampled (argument 2) over the identity's texels.
class CLutTransformFunction : public Function {
 public:
  CLutTransformFunction(void* command_queue, const std::string& kernel_name,
                        const std::shared_ptr<TextureHolder>& source,
                        const std::shared_ptr<TextureHolder>& identity,
                        const std::shared_ptr<TextureHolder>& output, bool wait_until_completed = true,
                        const std::string& library_path = "");
};

class CLutTransform : public CLut {
 public:
  // A target size of 0 takes the source's size. Returns after the GPU has finished. A source
  // that cannot be converted (no table, unknown layout) leaves the texture empty.
  CLutTransform(void* command_queue, const std::shared_ptr<CLut>& source, int target_type,
                std::uint64_t target_size = 0, const std::string& library_path = "");

  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::uint64_t get_size() const override { return size_; }
  // The type as requested, also when an out-of-range target fell back to the source's layout.
  Type get_lut_type() const override { return static_cast<Type>(type_); }
  const std::string& get_kernel_name() const { return kernel_name_; }

 private:
  std::shared_ptr<CLut> identity_;
  std::shared_ptr<TextureHolder> texture_;
  std::uint64_t size_ = 0;
  int type_ = 0;
  std::string kernel_name_;
};

}  // namespace tessaran
