#include "framework/Filter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "gpu/PassKernel.h"

namespace tessaran {

Filter::Filter(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
               bool wait_until_completed, const std::string& library_path)
    : impl(std::make_shared<impl::FilterImlp>()) {
  impl->command_queue = command_queue;
  impl->source = std::move(source);
  impl->destination = std::move(destination);
  impl->wait_until_completed = wait_until_completed;
  impl->library_path = library_path;
}

Filter::~Filter() = default;

void Filter::process() { process(false); }

void Filter::process(const std::shared_ptr<TextureHolder>& source,
                     const std::shared_ptr<TextureHolder>& destination, bool in_place) {
  set_source(source);
  set_destination(destination);
  process(in_place);
}

std::shared_ptr<TextureHolder> Filter::get_source() const { return impl->source; }
std::shared_ptr<TextureHolder> Filter::get_destination() const { return impl->destination; }
void Filter::set_source(const std::shared_ptr<TextureHolder>& texture) { impl->source = texture; }
void Filter::set_destination(const std::shared_ptr<TextureHolder>& texture) { impl->destination = texture; }

Filter& Filter::add(const std::shared_ptr<Kernel>& kernel, bool enabled, bool in_place) {
  auto item = std::make_shared<impl::Item>();
  item->kernel = kernel;
  item->enabled = enabled;
  item->in_place = in_place;
  impl->items.push_back(std::move(item));
  return *this;
}

Filter& Filter::add(const std::shared_ptr<Filter>& filter, bool enabled, bool in_place) {
  auto item = std::make_shared<impl::Item>();
  item->filter = filter;
  item->enabled = enabled;
  item->in_place = in_place;
  impl->items.push_back(std::move(item));
  return *this;
}

bool Filter::set_enabled(int index, bool enabled) {
  if (index < 0 || index >= static_cast<int>(impl->items.size())) return false;
  impl->items[static_cast<std::size_t>(index)]->enabled = enabled;
  return true;
}

bool Filter::set_enabled(const std::shared_ptr<Kernel>& kernel, bool enabled) {
  const int index = index_of(kernel);
  return index >= 0 && set_enabled(index, enabled);
}

int Filter::index_of(const std::shared_ptr<Kernel>& kernel) const {
  if (!kernel) return -1;
  for (std::size_t i = 0; i < impl->items.size(); ++i)
    if (impl->items[i]->kernel.get() == kernel.get()) return static_cast<int>(i);
  return -1;
}

std::size_t Filter::size() const { return impl->items.size(); }

std::string Filter::get_name() const {
  if (!name.empty()) return name;
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  return result;
}

void Filter::set_texture_factory(TextureFactory factory) { impl->make_texture = std::move(factory); }

void* Filter::get_command_queue() const { return impl->command_queue; }
bool Filter::wait_until_completed() const { return impl->wait_until_completed; }
const std::string& Filter::library_path() const { return impl->library_path; }

void Filter::copy_texture(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) {
  PassKernel(impl->command_queue, from, to, impl->wait_until_completed, impl->library_path).process();
}

std::shared_ptr<TextureHolder> Filter::intermediate(int index, const TextureDesc& desc, const char* role) {
  auto& slot = impl->textures[static_cast<std::size_t>(index)];
  if (!slot || slot->get_desc() != desc) {
    TextureDesc made = desc;
    made.label = "Filter[" + get_name() + "] " + role + " texture";
    slot = impl->make_texture ? impl->make_texture(impl->command_queue, made)
                              : TextureHolder::Make(impl->command_queue, made);
  }
  return slot;
}

void Filter::process(bool in_place) {
  const auto source = impl->source;
  const auto destination = impl->destination;
  if (!source) return;

  if (impl->items.empty()) {
    if (destination && destination != source) copy_texture(source, destination);
    return;
  }
  // Every chain of the engine is given a destination; without one a chain with items has
  // nowhere to leave its result, so it leaves the source untouched and writes nothing.
  if (!destination) return;

  // Copy the list: a stage may not add items while the chain runs, but a shared item list
  // must stay valid for the whole run.
  const auto items = impl->items;
  if (in_place) {
    run_in_place(items, source, destination);
  } else {
    run_ordinary(items, source, destination);
  }
  if (!keep_textures) impl->textures = {};
}

// Kernel items never read and write one texture (OpenCL leaves a kernel that binds one image
// as read-only and write-only argument undefined): where a result would land on the texture
// it is read from, it goes to the other intermediate.
void Filter::run_ordinary(const std::vector<std::shared_ptr<impl::Item>>& items,
                          const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination) {
  auto current = source;
  TextureDesc desc = destination->get_desc();
  // Only the frame's shape counts: a source kept on the device only (the chain's finite copy of
  // the frame) still lets the last item write the destination, which the closing copy would
  // write all the same.
  const auto shape = [](TextureDesc d) {
    d.mem_flags = 0;
    return d;
  };
  const bool same_desc = shape(source->get_desc()) == shape(destination->get_desc());
  if (source->get_length() < destination->get_length()) desc = source->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;

  // The last enabled item writes the destination itself, whatever follows it switched off, so
  // no copy comes after it; intermediates are made only when an item needs one (a chain of one
  // stage needs none), which keeps nested chains from holding frames they never use.
  std::size_t last = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->enabled) last = i;
  }
  std::size_t ran = 0;
  bool dest_written = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (!item->enabled) continue;
    std::shared_ptr<TextureHolder> out;
    if (i == last && same_desc) {
      out = destination;
    } else {
      out = intermediate(static_cast<int>(ran % 2), desc, ran % 2 ? "pong" : "ping");
    }
    if (item->kernel && out == current) {
      out = current == impl->textures[0] ? intermediate(1, desc, "pong") : intermediate(0, desc, "ping");
    }
    dest_written = out == destination;
    if (item->kernel)
      item->kernel->process(current, out);
    else if (item->filter)
      item->filter->process(current, out, item->in_place);
    current = out;
    ++ran;
  }
  if (!dest_written && current != destination) copy_texture(current, destination);
}

// The destination is the working texture, with one scratch texture of its description: the
// kernels alternate between the two, planned backwards from the last so that it writes the
// destination and no copy is needed. A sub-chain may work on one texture (it keeps the rule
// inside), so it does not switch.
void Filter::run_in_place(const std::vector<std::shared_ptr<impl::Item>>& items,
                          const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination) {
  std::vector<std::shared_ptr<impl::Item>> enabled;
  for (const auto& item : items)
    if (item->enabled) enabled.push_back(item);
  if (enabled.empty()) {
    if (destination != source) copy_texture(source, destination);
    return;
  }
  std::vector<bool> on_scratch(enabled.size(), false);
  for (std::size_t k = enabled.size() - 1; k-- > 0;)
    on_scratch[k] = enabled[k + 1]->kernel ? !on_scratch[k + 1] : on_scratch[k + 1];

  TextureDesc desc = destination->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  const auto scratch = [&] { return intermediate(1, desc, "scratch"); };
  auto current = source;
  for (std::size_t k = 0; k < enabled.size(); ++k) {
    std::shared_ptr<TextureHolder> out = on_scratch[k] ? scratch() : destination;
    // Only when the chain is handed one texture as source and destination.
    if (enabled[k]->kernel && out == current) out = out == destination ? scratch() : destination;
    if (enabled[k]->kernel)
      enabled[k]->kernel->process(current, out);
    else if (enabled[k]->filter)
      enabled[k]->filter->process(current, out, enabled[k]->in_place);
    current = out;
  }
  if (current != destination) copy_texture(current, destination);
}

}  // namespace tessaran
