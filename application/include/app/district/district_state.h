#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/util/text_controller.h"
#include "local_database/entities/district.h"

namespace app {

enum class DistrictStatus {
  open,    // nothing loaded yet
  normal,  // loaded
  edit,    // a rename was asked for: the screen opens the rename dialog
};

// The district page's state. Every emission is a new state that the screen draws.
struct DistrictState {
  DistrictStatus status = DistrictStatus::open;
  std::vector<localdb::District> districts;      // all of the data owner's districts
  std::vector<localdb::District> showDistricts;  // those the search shows
  std::shared_ptr<TextController> searchController;  // made on loading
  int selectedIndex = -1;  // into showDistricts: the district to rename; -1 when none

  // The district being renamed, when selectedIndex still lies within showDistricts.
  const localdb::District* selected() const {
    if (selectedIndex < 0 || selectedIndex >= int(showDistricts.size())) return nullptr;
    return &showDistricts[std::size_t(selectedIndex)];
  }
  QString searchText() const { return searchController ? searchController->text : QString(); }
};

struct DistrictInitialEvent {};
struct DistrictSearchEvent {
  QString text;
};
struct DistrictCountChangedEvent {
  std::int64_t count = 0;
  std::int64_t districtId = 0;  // the district's local id
};
// A new district without `id`, else the rename of the district with that server id. Actions name
// their district by server id, not by its place: a live change handled meanwhile may move it.
struct DistrictSaveEvent {
  QString title;  // as typed
  std::optional<std::string> id;
};
struct DistrictEditEvent {
  int index = 0;  // in showDistricts
};
// The rename dialog has closed, submitted or not.
struct DistrictEditClosedEvent {};
struct DistrictRemoveEvent {
  std::string id;  // the district's server id (empty when it has none)
};
// The files of `sourceId` go to `targetId` (server ids); the source is removed.
struct DistrictMergeEvent {
  std::string sourceId;
  std::string targetId;
};
// A live message of "district_notify", {"type", "id"}: the change is already in the store.
struct DistrictRefreshEvent {
  std::string type;               // "create", "edit" or "remove"
  std::optional<std::string> id;  // the district's server id; none: the message is ignored
};
// Both lists read again (after a merge), filtered by the search.
struct DistrictRefreshListEvent {};

}  // namespace app
