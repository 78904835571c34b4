#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/city.h"
#include "local_database/entities/district.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/user.h"
#include "local_database/entities/visit.h"

namespace app {

// The events of the file editor, one per thing a user does on the page.

struct FileInitialEvent {
  QString query;  // the JSON text of a FileOpenModel
};
struct FileTradeSelectedEvent {
  std::int64_t tradeType = 0;
};
struct FilePropertySelectedEvent {
  std::int64_t propertyType = 0;
};
struct FileInputChangedEvent {
  std::string value;
  localdb::FormInput input;
};
struct FileToggleChangeEvent {
  bool checked = false;
  localdb::FormToggle toggle;
};
// Carries all four boxes: the view copies the unchanged ones from the state.
struct FileCheckboxChangedEvent {
  bool toTelegram = false;
  bool toArchive = false;
  bool isPrivate = false;
  bool sendSMS = false;
};
struct FileMediaSelectedEvent {
  QStringList paths;
};
struct FileLocationSelectedEvent {
  double lat = 0;
  double lng = 0;
};
struct FileVisitSelectedEvent {
  localdb::Visit visit;
};
struct FileDateSelectedEvent {
  std::int64_t date = 0;  // milliseconds since the epoch
};
// None gives the file to the agency's manager.
struct FileAssignedEvent {
  std::optional<localdb::User> agent;
};
// None clears the choice.
struct FileDistrictsSelectedEvent {
  std::optional<std::vector<localdb::District>> districts;
};
struct FileHashtagsSelectedEvent {
  std::vector<localdb::Hashtag> selectedHashtags;
};
// None clears the city.
struct FileCitySelectedEvent {
  std::optional<localdb::City> city;
};
// A contact picked from the suggestions of a customer input.
struct FileCustomerSelectedEvent {
  std::string contactServerId;
};
struct FileHashtagRemovedEvent {
  localdb::Hashtag hashtag;
};
struct FileDistrictRemovedEvent {
  localdb::District district;
};
struct FileSubmitEvent {};
// The answer to the state's question: for a file gone to the bin `mine` saves it all the same;
// where both changed one value `mine` or `theirs` says whose value goes out; `cancel` sends
// nothing and keeps the form.
struct FileQuestionAnsweredEvent {
  enum class Answer { mine, theirs, cancel };
  Answer answer = Answer::cancel;
};
struct FileLabelChangedEvent {
  std::int64_t label = 0;  // 1 to 6
};
// The result sheet's confirming button.
struct FileInsertedInteractedEvent {};
struct FileDraftEvent {};
struct FileRebuildEvent {};
// The phone book may have opened or closed to the member (a notice of its account, or a delta).
struct FileContactsChangedEvent {};
struct FileChangeCoverEvent {
  std::string cover;  // the address of the cover picture
};
// An uploaded medium leaves the file, by its address; the cover, when it was the cover, passes
// to a neighbouring picture.
struct FileMediaRemovedEvent {
  std::string address;
};
struct ContactGenderEvent {
  std::int64_t gender = 0;
};
// Sent by the media view when uploads start and when none is left.
struct FileLoadingEvent {
  bool loading = false;
};

}  // namespace app
