#pragma once

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/create/file_event.h"
#include "app/file/create/file_state.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The file editor's state holder: loads the file to edit (or starts a new one), picks the cards
// of the downloadable form for its trade and property type, turns every edit into a change of
// the file, and saves it on the server or as a local draft, after which the form is ready for
// the next file of the same kind.
//
// Edits write into the file held by the state's `fileModel` at once; most of them emit a new
// state so the page redraws. Saving copies the editor's own pieces (media, districts, hashtags,
// description, types) into the file first.
class FOLVAN_APP_EXPORT FileBloc : public Bloc<FileState> {
 public:
  static constexpr std::int64_t kDraftLimit = 10;
  static const QString kNameRequired;
  static const QString kMobileRequired;
  static const QString kDraftLimitReached;
  static const QString kFileGone;
  static const QString kSaveOnItsWay;
  static const QString kDraftKept;

  explicit FileBloc(repository::ApplicationRepository& repository);

  // The current text of an input: the first chosen district's title for a district input, the
  // file's city for the city input, else the file's value (the customer's and guard's contact
  // fields included); empty when there is none.
  std::string inputValue(const localdb::FormInput& input) const;
  // Trade and property toggles are checked when they are the chosen type; other toggles when
  // the file holds them.
  bool isToggleChecked(const localdb::FormToggle& toggle) const;

  // Whether the user entered anything the file did not hold when the form was ready: a value,
  // a choice, a picture, a district, a hashtag or the description. The trade and property
  // choices alone do not count.
  bool hasChanges() const;

  // Keeps the file as it stands as a local draft, for a user leaving it (the editor, or the
  // program): true when it was kept. Past the limit of drafts it is refused with the reason
  // shown, unless `beyondLimit` (the program ends by a signal, and nobody can be asked); a
  // draft already stored is kept in its place, whatever the count.
  bool keepDraft(bool beyondLimit);
  // Whether a save is on its way to the server: no draft is kept meanwhile (one file per intent).
  bool isSaving() const { return submitting_; }

  // Why the file cannot be sent as it stands (the customer's name or mobile missing or not a
  // mobile number, unless the owner is hidden from the user): the text a submit shows; none when
  // it can be sent.
  std::optional<QString> submitRefusal() const;

  // Whether the input shows what the user may not see of the edited server file: the owner's
  // and the guard's contacts and the street address without the right to see them, and an owner
  // or guard the store holds no details of (its phone book is not the user's). Such an input is
  // not shown, not required and not sent: the server keeps what it holds.
  bool isHidden(const localdb::FormInput& input) const;
  // Whether the map of the edited server file is hidden from the user, as its street address is:
  // neither shown nor picked, and the server keeps the pin it holds.
  bool isLocationHidden() const { return hidden_.address; }

  // The root repository the holder works with; the form's choosers read their lists from it.
  repository::ApplicationRepository& repository() const { return repository_; }

 private:
  OwnedTask<> onInitial(FileInitialEvent event);
  void onContactsChanged();
  void onTradeSelected(const FileTradeSelectedEvent& event);
  void onPropertySelected(const FilePropertySelectedEvent& event);
  void onInputChanged(const FileInputChangedEvent& event);
  void onToggleChange(const FileToggleChangeEvent& event);
  void onCheckboxChanged(const FileCheckboxChangedEvent& event);
  void onMediaSelected(const FileMediaSelectedEvent& event);
  void onLocationSelected(const FileLocationSelectedEvent& event);
  void onDistrictsSelected(const FileDistrictsSelectedEvent& event);
  void onHashtagsSelected(const FileHashtagsSelectedEvent& event);
  void onCustomerSelected(const FileCustomerSelectedEvent& event);
  void onHashtagRemoved(const FileHashtagRemovedEvent& event);
  void onDistrictRemoved(const FileDistrictRemovedEvent& event);
  void onGender(const ContactGenderEvent& event);
  void onMediaRemoved(const FileMediaRemovedEvent& event);
  OwnedTask<> onSubmit();
  void onQuestionAnswered(const FileQuestionAnsweredEvent& event);
  void onDraft();
  // Prepares and stores the file as a draft; nothing when the limit refuses it (said) or the
  // store does.
  std::optional<localdb::FileModel> storeDraft(bool beyondLimit);

  struct CustomerFiles {
    bool has = false;
    std::int64_t contactId = 0;
  };
  // Whether the contact of that mobile number has files besides the edited one, when the user
  // may see sensitive information; `withBin` counts those in the recycle bin too.
  CustomerFiles customerFiles(const std::string& mobile, bool withBin) const;
  CustomerFiles customerFiles(const localdb::Contact& contact, bool withBin) const;
  // Applies the two prices and the metres of a sale to each other after one of them was typed;
  // true when a value was written.
  bool convertPrices(const localdb::FormInput& input);

  // What would be sent for the file as it stands now, without its types: compared with the
  // same taken when the form was ready (`pristine_`).
  std::string enteredValues() const;
  void markPristine();
  std::string pristine_;

  // Writes the editor's own pieces (of `s`, the state unless given) into the file before it is
  // saved.
  void prepareFile(localdb::File& file) const { prepareFile(file, state()); }
  static void prepareFile(localdb::File& file, const FileState& s);
  // What the server receives for the prepared file.
  nlohmann::ordered_json requestBody(const localdb::FileModel& model) const { return requestBody(model, state()); }
  nlohmann::ordered_json requestBody(const localdb::FileModel& model, const FileState& s) const;
  // The body a stored file would send had the editor just opened it untouched: the same shape as
  // the user's, so that the two compare value by value.
  nlohmann::ordered_json storedBody(const localdb::FileModel& stored) const;

  // The edited server file as the editor opened it (a request body's text), empty for a new file
  // or a draft: what the user changed is told from it, and the rest goes out as the store holds
  // it when the save goes out.
  std::string base_;
  bool openedInBin_ = false;
  struct Hidden {
    bool owner = false;
    bool guard = false;
    bool address = false;
  } hidden_;
  // The body paths the server keeps as it holds them.
  std::vector<std::string> hiddenPaths() const;
  // The answers given to this save's questions.
  bool binAccepted_ = false;
  std::optional<FileQuestionAnsweredEvent::Answer> conflictAnswer_;
  int questionSerial_ = 0;
  // The form's titles of the body paths, each once, in order.
  QStringList fieldTitles(const std::vector<std::string>& paths) const;
  void ask(FileQuestion question);
  // The empty form for the next file, as a newly opened page has it.
  FileState nextFileState(std::int64_t insertedFileId, std::int64_t insertedAutoCode) const;
  void postToTelegram(const localdb::FileModel& saved) const;

  void emitWith(FileStatus status);
  // A model over the state's file, through which edits write into it; only while there is one.
  localdb::FileModel editedFile() const { return *state().fileModel; }

  repository::ApplicationRepository& repository_;
  repository::FileRepository files_;
  repository::FormRepository form_;
  bool submitting_ = false;
};

}  // namespace app
