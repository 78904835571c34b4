#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/util/text_controller.h"
#include "local_database/entities/hashtag.h"

namespace app {

enum class HashtagStatus {
  open,    // nothing loaded yet
  normal,  // loaded
  edit,    // a rename was asked for: the screen opens the rename dialog
};

// The hashtag manager's state. Every emission is a new state that the screen draws; the
// handlers change the lists and emit a copy holding them.
struct HashtagState {
  HashtagStatus status = HashtagStatus::open;
  std::vector<localdb::Hashtag> hashtags;      // all of the user's hashtags
  std::vector<localdb::Hashtag> showHashtags;  // those the search shows
  std::shared_ptr<TextController> searchController;  // made on loading
  int selectedIndex = -1;  // into showHashtags: the hashtag to rename; -1 when none

  // The hashtag being renamed, when selectedIndex still lies within showHashtags.
  const localdb::Hashtag* selected() const {
    if (selectedIndex < 0 || selectedIndex >= int(showHashtags.size())) return nullptr;
    return &showHashtags[std::size_t(selectedIndex)];
  }
  QString searchText() const { return searchController ? searchController->text : QString(); }
};

struct HashtagInitialEvent {};
struct HashtagSearchEvent {
  QString text;
};
struct HashtagCountChangedEvent {
  std::int64_t count = 0;
  std::int64_t id = 0;  // the hashtag's local id
};
// A new hashtag without `id`, else the rename of the hashtag with that server id. Actions name
// their hashtag by server id, not by its place: a live change handled meanwhile may move it.
struct HashtagSaveEvent {
  QString title;  // as typed
  std::optional<std::string> id;
  // Told once whether the name was taken: none once saved, else why it was refused.
  std::function<void(const std::optional<QString>& refusal)> answered;
};
struct HashtagEditEvent {
  int index = 0;  // in showHashtags
};
// The rename dialog has closed, submitted or not.
struct HashtagEditClosedEvent {};
struct HashtagRemoveEvent {
  std::string id;  // the hashtag's server id (empty when it has none)
};
// A live message of "hashtag_notify", {"type", "id"}: the change is already in the store.
struct HashtagRefreshEvent {
  std::string type;               // "create", "edit" or "remove"
  std::optional<std::string> id;  // the hashtag's server id; none: the message is ignored
};

}  // namespace app
