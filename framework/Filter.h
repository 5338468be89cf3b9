#pragma once
// A named chain of kernels and sub-chains, each with an enabled switch. A run takes the source
// through every enabled item in order and leaves the result in the destination, passing
// intermediate results through two device textures ("ping" and "pong") made on first use; a
// run in place works in the destination and one scratch texture. No kernel item is handed one
// texture as both source and destination.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/Command.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

class Filter;

namespace impl {

struct Item {
  std::shared_ptr<tessaran::Kernel> kernel;
  std::shared_ptr<tessaran::Filter> filter;
  bool enabled = true;
  bool in_place = false;  // passed to a sub-chain's run; no effect on a kernel item
};

struct FilterImlp {
  void* command_queue = nullptr;
  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
  bool wait_until_completed = false;
  std::string library_path;
  std::vector<std::shared_ptr<Item>> items;
  std::array<std::shared_ptr<TextureHolder>, 2> textures;  // ping, pong
  std::function<std::shared_ptr<TextureHolder>(void* queue, const TextureDesc& desc)> make_texture;
};

}  // namespace impl

class Filter : public std::enable_shared_from_this<Filter> {
 public:
  Filter(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
         bool wait_until_completed = false, const std::string& library_path = "");
  virtual ~Filter();

  virtual void process();
  virtual void process(const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination, bool in_place);
  virtual void process(bool in_place);
  virtual std::shared_ptr<TextureHolder> get_source() const;
  virtual std::shared_ptr<TextureHolder> get_destination() const;
  virtual void set_source(const std::shared_ptr<TextureHolder>& texture);
  virtual void set_destination(const std::shared_ptr<TextureHolder>& texture);

  Filter& add(const std::shared_ptr<Kernel>& kernel, bool enabled = true, bool in_place = false);
  Filter& add(const std::shared_ptr<Filter>& filter, bool enabled = true, bool in_place = false);

  bool set_enabled(int index, bool enabled);
  bool set_enabled(const std::shared_ptr<Kernel>& kernel, bool enabled);
  int index_of(const std::shared_ptr<Kernel>& kernel) const;
  std::size_t size() const;

  std::string get_name() const;
  void* get_command_queue() const;

  // Where the chain's intermediate textures come from (by default a new texture each): a chain
  // made for every frame may borrow them from a pool that keeps them from frame to frame.
  using TextureFactory = std::function<std::shared_ptr<TextureHolder>(void* queue, const TextureDesc& desc)>;
  void set_texture_factory(TextureFactory factory);

  std::string name;
  bool keep_textures = false;

 protected:
  bool wait_until_completed() const;
  const std::string& library_path() const;
  // The copy into the destination that a run makes when its last result is elsewhere.
  virtual void copy_texture(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to);

  std::shared_ptr<impl::FilterImlp> impl;

 private:
  std::shared_ptr<TextureHolder> intermediate(int index, const TextureDesc& desc, const char* role);
  void run_ordinary(const std::vector<std::shared_ptr<impl::Item>>& items, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination);
  void run_in_place(const std::vector<std::shared_ptr<impl::Item>>& items, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination);
};

}  // namespace tessaran
