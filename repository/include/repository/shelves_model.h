#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/models/announcement.h"
#include "local_database/entities/shelves.h"
#include "repository/folvan_model.h"

namespace repository {

// A shelf of the main screen with the binders standing on it, followed by the virtual binders
// the user's rights allow (colour -2000 the phone book, then -3000 the manager binder). The main
// screen also heads its list with an announcement entry: `isAnnouncement` true and no shelf
// content of its own; the shelves repository never makes one.
struct ShelvesModel {
  localdb::Shelves shelf;
  std::vector<FolvanModel> folvans;
  std::optional<bool> isAnnouncement;
  std::optional<api::AnnouncementModel> announcement;

  // The shelf's JSON text.
  std::string toString() { return shelf.toString(); }
};

}  // namespace repository
