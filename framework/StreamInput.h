#pragma once
// The input colour spaces: the encodings a source frame can be declared to be in, each a
// colour-space record that tells the stream transform how to reach the working encoding and
// back. StreamInputPlugin is the list the video plug-in offers, chosen by the engine settings
// at the moment it is built.
#include <cstddef>
#include <string>
#include <vector>

#include "framework/states/StreamSpace.h"

namespace tessaran::processor {

class StreamInput {
 public:
  // The default is "Rec.709" (id "rec_709_g22"): identity function and identity table.
  StreamInput();
  virtual ~StreamInput();

  // Entry `index`; the default record for -1 or an index past the end.
  virtual states::StreamSpace get(int index) const;
  // First entry whose id (name) equals the text exactly; -1 when none.
  virtual int index_of_id(const std::string& id) const;
  virtual int index_of_name(const std::string& name) const;

  std::size_t size() const;
  void set_default(const states::StreamSpace& space);
  // Appends a copy; false and no change when an entry with the same id exists.
  bool add(const states::StreamSpace& space);

  states::StreamSpace default_space;
  std::vector<states::StreamSpace> spaces;
};

namespace video {

class StreamInputPlugin : public StreamInput {
 public:
  // Reads the input mode, the extended-spaces flag and the camera-entry flag now.
  StreamInputPlugin();
  // The same list for explicitly given settings.
  StreamInputPlugin(int input_mode, bool extended_spaces, bool camera_entry);
};

}  // namespace video

// The print-space record of the engine ("cineon_print_log", "Cineon Film Log"): the Cineon
// table pair, forward slot encoding working values into Cineon log, inverse slot decoding them.
// Made once, on first use.
const states::StreamSpace& cineon_print_space();

}  // namespace tessaran::processor
