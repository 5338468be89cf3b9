#pragma once
// The camera profile catalogue "camera_profile_1_4.db": vendors, models, formats and the
// profiles themselves (one per vendor, model and format), each row with its catalogue record as
// MessagePack. The input context offers them as cascaded choices: vendor, model, profile.
//
// As the film store (framework/catalogue/film/ProfileStorage.h): one connection per public operation under the
// store's lock, read-only stores open the file read-only and never create it, every connection
// waits out a writer's lock, and no failure leaves an operation as an exception. A row whose
// record cannot be decoded is logged and left out; the other rows are listed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Error.h"
#include "framework/catalogue/ProfileRecords.h"
#include "framework/catalogue/storage/Database.h"
#include "framework/catalogue/storage/Schema.h"

namespace tessaran::platform {

struct CameraProfileRow {
  std::string id;
  std::uint64_t hash = 0;
  std::string caption;
  bool is_published = false;
  bool is_video_enabled = false;
  bool is_photo_enabled = false;
  std::int32_t db_version = 0;
  std::int64_t updated_at = 0;
  std::string vendor_id;
  std::string model_id;
  std::string format_id;
  std::int64_t revision = 0;
  storage::Blob data;
};

// Also the shape of the "formats" table.
struct CameraModelRow {
  std::string id;
  std::string name;
  std::string vendor_id;
  bool is_published = false;
  std::int64_t updated_at = 0;
  storage::Blob data;
};

struct CameraVendorRow {
  std::string id;
  std::string name;
  bool is_published = false;
  std::int64_t updated_at = 0;
  storage::Blob data;
};

namespace camera {

class ProfileStorage {
 public:
  ProfileStorage(const std::string& root_path, bool read_only);

  // Published vendors (all of them in test mode) by name.
  std::vector<CameraVendorRecord> get_vendors();
  // The vendor's published models by name.
  std::vector<CameraModelRecord> get_models(const std::string& vendor_id);
  // The model's published profiles enabled for video with at least that db_version (-1: any),
  // by caption.
  std::vector<CameraProfileRecord> get_profiles(const std::string& vendor_id, const std::string& model_id,
                                                std::int32_t db_version);
  // 602 "Camera profile has not been found..." when no published row matches; 400 with the
  // text of a failure.
  expected<CameraProfileRecord> find_profile(std::uint64_t hash, std::int32_t db_version);
  // By the id (the table's primary key), so rows whose hash was never filled are found too.
  expected<CameraProfileRecord> find_profile(const std::string& id, std::int32_t db_version);
  // The same for a frame: waits at most `busy_timeout_ms` for another program's lock, then
  // gives storage::kBusyErrorCode.
  expected<CameraProfileRecord> find_profile(const std::string& id, std::int32_t db_version, int busy_timeout_ms);

  bool read_only() const { return read_only_; }
  bool test_mode() const { return test_mode_; }
  const std::string& db_path() const { return db_path_; }

  // The tables and indexes; "updated_at" defaults to the time the description is made.
  static storage::SchemaSpec schema();

 private:
  std::unique_ptr<storage::Database> make_storage(int busy_timeout_ms = storage::kBusyTimeoutMs);
  void fill_hashes();
  expected<CameraProfileRecord> find_where(const char* condition, const storage::Value& key, std::int32_t db_version,
                                           int busy_timeout_ms = storage::kBusyTimeoutMs);

  bool read_only_;
  std::string root_path_;
  std::string db_path_;
  // A frame's lookup waits for it only briefly (lock_within), as for a busy database.
  std::mutex mutex_;
  bool test_mode_;
};

}  // namespace camera

}  // namespace tessaran::platform
