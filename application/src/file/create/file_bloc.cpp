/*
 * Drives the editor for one property file: it loads the record and its form cards, applies what
 * the user enters, and turns the result into the body a save sends. Handlers copy the current
 * state, change the copy and emit it, while most field edits go straight into the file record
 * behind the state. Opening runs as a chain, from the initial event to the trade and then the
 * property, each of which replaces the cards after its own. Chosen hashtags and districts, media,
 * description, trade and property live in the state until prepareFile writes them into a file. The
 * same preparation serves the check for unsaved changes and the body of the file as it was stored.
 */
#include "app/file/create/file_bloc.h"
#include "app/file/create/file_merge.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>

#include <nlohmann/json.hpp>

#include "app/common/util/file_util.h"
#include "app/common/util/decimal_formatter.h"
#include "app/navigation/window_manager_taskbar.h"
#include "broadcast/event_bus.h"
#include "local_database/entities/file.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/util/document_metadata_utils.h"
#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/contact_repository.h"
#include "repository/district_repository.h"
#include "repository/hashtag_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcFileBloc, "folvan.file")

using localdb::FormInput;
using localdb::FormToggle;

const QString FileBloc::kNameRequired = QStringLiteral("لطفا ابتدا نام را وارد نمایید.");
const QString FileBloc::kMobileRequired = QStringLiteral("لطفا ابتدا تلفن همراه را وارد نمایید.");
const QString FileBloc::kDraftLimitReached = QStringLiteral("امکان ثبت بیش از 10 پیش نویس وجود ندارد!");

namespace {

// An absent value and an empty one look the same to callers, which suits keys and titles that are
// compared or shown.
std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

// Keeps the first `keep` cards and appends `more`.
std::vector<localdb::FormCard> joinCards(std::vector<localdb::FormCard> cards, std::size_t keep,
                                         std::vector<localdb::FormCard> more) {
  // Shrinks but never grows: a plain resize on a shorter list would pad it with blank cards. Trade
  // selection keeps one card and property selection keeps two.
  if (cards.size() > keep) cards.resize(keep);
  std::move(more.begin(), more.end(), std::back_inserter(cards));
  return cards;
}

// Typed numbers reach the file in ASCII digits, and amounts without the view's separators.
bool isNumberInput(const FormInput& input) {
  const std::string group = text(input.parentKey);
  const std::string key = text(input.key);
  // The phone inputs of the owner and the guard are recognised by exclusion, so any new input in
  // these two groups counts as a number unless its key is excepted here.
  const bool contactNumber = (group == "customer" || group == "guard") && key != "name_family";
  return input.currency || input.inputType == 2 || input.inputType == 3 || group == "price" || group == "meter" ||
         contactNumber;
}

// Gives the form in which a typed value is stored. A price typed as 1,200,000 becomes 1200000,
// while commas in a metre value stay. Text that is no number input returns as typed, so digits
// inside a name keep their script.
std::string typedValue(const FormInput& input, const std::string& value) {
  if (!isNumberInput(input)) return value;
  std::string digits = localdb::Util::fixNumbers(value);
  if (input.currency || text(input.parentKey) == "price")
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return digits;
}

// A whole number or a real of ASCII digits; 0 for anything else.
double numberOf(const std::string& value) {
  // The check comes first because strtod alone would read the leading part of a mixed value,
  // taking 12abc as 12.
  if (!localdb::StringUtil::isNumeric(value)) return 0;
  return std::strtod(std::string(localdb::StringUtil::trimmed(value)).c_str(), nullptr);
}

// The nearest whole number, halves away from zero; none when it would not fit.
std::optional<std::int64_t> rounded(double value) {
  // The bound lies a little under the largest 64-bit integer, about 9.22e18, since llround has no
  // defined result beyond the range. NaN and infinity end here too. Within the range 2.5 gives 3
  // and -2.5 gives -3.
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return std::nullopt;
  return std::llround(value);
}

// A new file of the page: dated now, the user as its agent unless the user is the agency
// manager, in the user's city.
localdb::FileModel newFileModel(const localdb::UserModel& user) {
  // The city is not set here: both callers run takeUserCity on the new file afterwards. A user id
  // of 0 means there is no user record to name as agent.
  auto file = std::make_shared<localdb::File>();
  file->date = QDateTime::currentMSecsSinceEpoch();
  if (user.user.id != 0 && !user.isManager()) file->agent.setTarget(std::make_shared<localdb::User>(user.user));
  return localdb::FileModel(std::move(file));
}

// Fills a gap and never replaces a city that can be read. A link whose record is not held counts
// as no city, so the user's own is put in its place.
void takeUserCity(localdb::File& file, const localdb::UserModel& user) {
  if (file.city.hasTarget() && file.city.target()) return;
  // A member's account names no city of its own: the agency's, its manager's, is hers. A request,
  // whose form has no city input, is saved with it all the same.
  std::shared_ptr<localdb::City> city = user.user.city.target();
  // The manager is asked only for a real user with no city. If neither has one, the file stays
  // without.
  if (!city && user.user.id != 0) city = user.manager().city.target();
  if (city) file.city.setTarget(std::make_shared<localdb::City>(*city));
}

// The stored documents as media that are already uploaded, in stored order.
std::shared_ptr<MediaList> storedMedia(const localdb::FileModel& model) {
  // A file without documents gives an empty list, not a null one, because prepareFile and the
  // media handlers work on the list directly.
  auto media = std::make_shared<MediaList>();
  if (!model.file()->documents) return media;
  for (const std::string& address : *model.file()->documents) {
    const QString url = QString::fromStdString(address);
    MediaType type = MediaType::document;
    if (FileUtil::isImage(url)) {
      type = MediaType::image;
    } else if (FileUtil::isVideo(url)) {
      type = MediaType::video;
    } else if (FileUtil::isAudio(url)) {
      type = MediaType::audio;
    }
    auto item = std::make_shared<MediaModel>(type, std::nullopt, url);
    item->uploadState = 1;
    // Pictures and videos get no name here, as in onMediaSelected. A name the file holds for one
    // of them still survives a save, because prepareFile looks it up again by address.
    if (type == MediaType::audio || type == MediaType::document) {
      if (const auto name = model.getDocumentName(address)) item->name = QString::fromStdString(*name);
    }
    media->push_back(std::move(item));
  }
  return media;
}

// Reads the file's related records into it now: the editor's copy is its own, and a record the
// store replaces meanwhile (a live notice, the server's copy asked for before a save) takes its
// old companions with it.
void holdCompanions(const localdb::File& file) {
  // The calls are made for their effect of loading the record, and the results are dropped on
  // purpose. A relation added to the file needs its own line here to be held as well.
  static_cast<void>(file.user.target());
  static_cast<void>(file.agent.target());
  static_cast<void>(file.customer.target());
  static_cast<void>(file.guard.target());
  static_cast<void>(file.location.target());
  static_cast<void>(file.info.target());
  static_cast<void>(file.meter.target());
  static_cast<void>(file.tenant.target());
  static_cast<void>(file.visit.target());
  static_cast<void>(file.city.target());
}

// The records whose server ids the file lists, in the file's order; ids of no record are skipped.
template <class T>
std::vector<T> chosen(const std::optional<std::vector<std::string>>& ids, const std::vector<T>& all) {
  // Matches by server id, so a record that has none yet is never found. An absent list and an
  // empty one both give nothing.
  std::vector<T> out;
  if (!ids) return out;
  for (const std::string& id : *ids) {
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const T& record) { return record.serverId && *record.serverId == id; });
    if (it != all.end()) out.push_back(*it);
  }
  return out;
}

// The ids of the file's list that no local record has: they stay on the file, as nobody here
// could have chosen them away.
template <class T>
std::vector<std::string> unknownIds(const std::optional<std::vector<std::string>>& ids, const std::vector<T>& all) {
  // The counterpart of chosen: with ids a, b, b and only a among the records, the result is b,
  // once.
  std::vector<std::string> out;
  if (!ids) return out;
  for (const std::string& id : *ids) {
    const bool known =
        std::any_of(all.begin(), all.end(), [&](const T& record) { return record.serverId && *record.serverId == id; });
    if (!known && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

// The chosen records' ids followed by the unknown ones, and their titles each followed by the
// stored separator.
template <class T>
void writeChoice(std::optional<std::vector<std::string>>& ids, std::optional<std::string>& names,
                 const std::vector<T>& selected, const std::vector<T>& all) {
  // Rebuilds the list so that a known id that is no longer selected disappears. With stored ids 7,
  // 8, 9, records for 7 and 8, and only 7 selected, the result is 7, 9. The titles cover the
  // selected records alone, since an unknown id has no title here.
  std::vector<std::string> next;
  std::string titles;
  for (const T& record : selected) {
    next.push_back(text(record.serverId));
    titles += text(record.title) + "#,#,#,#";
  }
  // Reads the old list, so it has to run before the assignment below replaces it.
  for (std::string& id : unknownIds(ids, all))
    if (std::find(next.begin(), next.end(), id) == next.end()) next.push_back(std::move(id));
  ids = std::move(next);
  names = titles;
}

// The record leaves the chosen ones and its id the file's list.
template <class T>
void dropChoice(std::vector<T>& selected, std::optional<std::vector<std::string>>* ids, const T& record) {
  // Both places must lose the record. An id left on the file whose record the offered list lacks
  // would count as unknown and return at the next save through writeChoice.
  selected.erase(std::remove(selected.begin(), selected.end(), record), selected.end());
  if (!ids || !*ids || !record.serverId) return;
  (*ids)->erase(std::remove((*ids)->begin(), (*ids)->end(), *record.serverId), (*ids)->end());
}

// Records chosen that the offered list lacks (made in a chooser just now) are appended to it.
template <class T>
void offerNew(std::vector<T>& offered, const std::vector<T>& chosenNow) {
  // Besides showing the record in the list, this makes its id a known one. unknownIds judges by
  // the offered list, so a record missing from it could not be deselected again.
  for (const T& record : chosenNow)
    if (std::find(offered.begin(), offered.end(), record) == offered.end()) offered.push_back(record);
}

}  // namespace

// Picks the picture that takes over as cover: the one before the removed picture, or the one after
// it when the first goes. With A, B, C, removing B gives A and removing A gives B. The result is
// empty when no picture is left, when the removed item is not a picture, or when the heir has no
// address yet. It needs the list as it was before the removal, because it works from the position.
std::string coverAfterRemoving(const MediaList& media, const std::shared_ptr<MediaModel>& removed) {
  MediaList pictures;
  for (const auto& m : media)
    if (m && m->type == MediaType::image) pictures.push_back(m);
  const auto self = std::find(pictures.begin(), pictures.end(), removed);
  std::shared_ptr<MediaModel> heir;
  if (self != pictures.end() && self != pictures.begin()) heir = *(self - 1);
  else if (self == pictures.begin() && pictures.size() > 1) heir = pictures[1];
  return heir && heir->url ? heir->url->toStdString() : std::string();
}

// Binds each event to its handler and subscribes to the two outside signals that can change the
// contacts. Short handlers are written in place; the longer ones are methods.
FileBloc::FileBloc(repository::ApplicationRepository& repository)
    : Bloc<FileState>(FileState{}),
      repository_(repository),
      files_(repository.fileRepository()),
      form_(repository.folvanDatabase()) {
  // The event is handed over by value because the handler is a coroutine: its parameter has to
  // outlive the suspension while the file is being loaded.
  on<FileInitialEvent>([this](FileInitialEvent e) { return onInitial(std::move(e)); });
  on<FileTradeSelectedEvent>([this](const FileTradeSelectedEvent& e) { onTradeSelected(e); });
  on<FilePropertySelectedEvent>([this](const FilePropertySelectedEvent& e) { onPropertySelected(e); });
  on<FileInputChangedEvent>([this](const FileInputChangedEvent& e) { onInputChanged(e); });
  on<FileToggleChangeEvent>([this](const FileToggleChangeEvent& e) { onToggleChange(e); });
  on<FileCheckboxChangedEvent>([this](const FileCheckboxChangedEvent& e) { onCheckboxChanged(e); });
  on<FileMediaSelectedEvent>([this](const FileMediaSelectedEvent& e) { onMediaSelected(e); });
  on<FileLocationSelectedEvent>([this](const FileLocationSelectedEvent& e) { onLocationSelected(e); });
  on<FileVisitSelectedEvent>([this](const FileVisitSelectedEvent& e) {
    if (!state().fileModel) return;
    localdb::File& file = *state().fileModel->file();
    // The event is read-only here, so the file receives a copy of the visit that it can keep and
    // change.
    auto visit = std::make_shared<localdb::Visit>(e.visit);
    // The file's own visit record is edited rather than a second one made.
    if (visit->id == 0 && file.visit.hasTarget())
      if (const auto old = file.visit.target()) visit->id = old->id;
    file.visit.setTarget(std::move(visit));
    emitWith(FileStatus::normal);
  });
  on<FileDateSelectedEvent>([this](const FileDateSelectedEvent& e) {
    if (state().fileModel) state().fileModel->file()->date = e.date;
    emitWith(FileStatus::normal);
  });
  on<FileAssignedEvent>([this](const FileAssignedEvent& e) {
    if (state().fileModel) {
      // An event without an agent clears the assignment by setting a null target, so the file ends
      // up with nobody rather than with the previous agent.
      auto& agent = state().fileModel->file()->agent;
      if (e.agent) agent.setTarget(std::make_shared<localdb::User>(*e.agent));
      else agent.setTarget(std::shared_ptr<localdb::User>());
    }
    emitWith(FileStatus::normal);
  });
  on<FileDistrictsSelectedEvent>([this](const FileDistrictsSelectedEvent& e) { onDistrictsSelected(e); });
  on<FileHashtagsSelectedEvent>([this](const FileHashtagsSelectedEvent& e) { onHashtagsSelected(e); });
  on<FileCitySelectedEvent>([this](const FileCitySelectedEvent& e) {
    if (state().fileModel) {
      if (e.city) state().fileModel->file()->city.setTarget(std::make_shared<localdb::City>(*e.city));
      else state().fileModel->file()->city.setTarget(std::shared_ptr<localdb::City>());
    }
    emitWith(FileStatus::normal);
  });
  on<FileCustomerSelectedEvent>([this](const FileCustomerSelectedEvent& e) { onCustomerSelected(e); });
  on<FileHashtagRemovedEvent>([this](const FileHashtagRemovedEvent& e) { onHashtagRemoved(e); });
  on<FileDistrictRemovedEvent>([this](const FileDistrictRemovedEvent& e) { onDistrictRemoved(e); });
  on<FileSubmitEvent>([this](FileSubmitEvent) { return onSubmit(); });
  on<FileQuestionAnsweredEvent>([this](const FileQuestionAnsweredEvent& e) { onQuestionAnswered(e); });
  on<FileLabelChangedEvent>([this](const FileLabelChangedEvent& e) {
    // The label shows only once the file is saved: nothing to redraw.
    if (state().fileModel) state().fileModel->file()->label = e.label;
  });
  // Takes back what nextFileState announced. Later states are copied from the current one, so the
  // two ids would otherwise travel along with each of them.
  on<FileInsertedInteractedEvent>([this](FileInsertedInteractedEvent) {
    FileState next = state();
    next.status = FileStatus::normal;
    next.insertedFileId.reset();
    next.insertedAutoCode.reset();
    emitState(std::move(next));
  });
  on<FileDraftEvent>([this](FileDraftEvent) { onDraft(); });
  // Emits the state unchanged, which is enough to bring edits made directly in the file record to
  // the views.
  on<FileRebuildEvent>([this](FileRebuildEvent) { emitState(state()); });
  on<FileChangeCoverEvent>([this](const FileChangeCoverEvent& e) {
    if (state().fileModel) state().fileModel->file()->cover = e.cover;
    emitState(state());
  });
  on<ContactGenderEvent>([this](const ContactGenderEvent& e) { onGender(e); });
  on<FileMediaRemovedEvent>([this](const FileMediaRemovedEvent& e) { onMediaRemoved(e); });
  // The outside signals below only post this event, and the work is done in its handler. The
  // object's address in the subscription key keeps two open editors from sharing one registration.
  on<FileContactsChangedEvent>([this](FileContactsChangedEvent) { onContactsChanged(); });
  // The contacts offered as owners follow the member's right to the phone book while the
  // editor is open: its account's notice, then the delta that brings or takes the contacts.
  repository_.bus().registerHandler(
      "account_notify", "file-editor-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)),
      [this](const broadcast::EventBus::Json&) { add(FileContactsChangedEvent{}); }, this);
  // Passing this object as context ends the connection when the object is destroyed, so the lambda
  // cannot run on a dead editor.
  QObject::connect(&GlobalRefreshNotifier::instance(), &GlobalRefreshNotifier::refresh, this,
                   [this] { add(FileContactsChangedEvent{}); });
  on<FileLoadingEvent>([this](const FileLoadingEvent& e) {
    // A repeated value emits nothing, which also leaves the current status alone; going on would
    // reset it to normal.
    if (e.loading == state().loading) return;
    // The media view ends its loading when nothing is left to send; a save under way is the
    // save's to end, or its buttons would come back while the server still holds it.
    if (!e.loading && submitting_) return;
    FileState next = state();
    next.status = FileStatus::normal;
    next.loading = e.loading;
    emitState(std::move(next));
  });
}

// Reads the right afresh from the account rather than from the user kept in the state, which dates
// from the opening. Without the right the list becomes empty, so contacts already offered
// disappear.
void FileBloc::onContactsChanged() {
  if (!state().fileModel) return;
  std::vector<localdb::Contact> contacts;
  if (repository_.accountRepository().getCurrentUserModel().canSeePhoneBook())
    contacts = repository_.contactRepository().getMyContacts();
  const auto same = [](const localdb::Contact& a, const localdb::Contact& b) {
    return a.id == b.id && a.fullName == b.fullName && a.mobile == b.mobile;
  };
  const auto& shown = state().contacts;
  // The form with both end iterators also compares lengths, so an added or removed contact is
  // noticed. A change in any field other than id, name and mobile causes no redraw.
  if (std::equal(contacts.begin(), contacts.end(), shown.begin(), shown.end(), same)) return;
  FileState next = state();
  next.contacts = std::move(contacts);
  emitState(std::move(next));
}

// Used after an edit made directly in the file record: nothing else in the state differs, but the
// views need a new state to draw from.
void FileBloc::emitWith(FileStatus status) {
  FileState next = state();
  next.status = status;
  emitState(std::move(next));
}

// --- queries of the views ---

std::string FileBloc::inputValue(const FormInput& input) const {
  // The views ask here instead of reading the file, because some values are not in it yet. The
  // district field shows the first selected district alone, however many are chosen, and the
  // selection reaches the file only in prepareFile.
  const FileState& s = state();
  if (input.parentKey == "district")
    return s.selectedDistricts.empty() ? std::string() : text(s.selectedDistricts.front().title);
  if (input.key == "city") {
    if (!s.fileModel) return {};
    const auto city = s.fileModel->file()->city.target();
    return city ? text(city->title) : std::string();
  }
  return s.fileModel ? s.fileModel->getWithContacts(input) : std::string();
}

// Trade and property are answered from the state, since the choice is written to the file only on
// saving. The other toggles are looked up in the file, and one it knows nothing about counts as
// unchecked. An absent key is treated as 0.
bool FileBloc::isToggleChecked(const FormToggle& toggle) const {
  const std::int64_t key = toggle.key.value_or(0);
  if (toggle.parentKey == "trade") return state().tradeType == key;
  if (toggle.parentKey == "property") return state().propertyType == key;
  if (!state().fileModel) return false;
  return state().fileModel->hasToggle(std::to_string(key), text(toggle.parentKey)).value_or(false);
}

// --- loading ---

OwnedTask<> FileBloc::onInitial(FileInitialEvent event) {
  // A query that cannot be read leaves the editor as it was: no state is emitted and nothing is
  // reset.
  const std::optional<FileOpenModel> model = FileOpenModel::fromJson(event.query);
  if (!model) co_return;
  // The value that stands for no choice yet on this kind of page. It serves as trade, as property
  // and as both keys of the first card lookup.
  const std::int64_t start = cardStartValue(model->pageType);
  localdb::UserModel user = repository_.accountRepository().getCurrentUserModel();
  std::optional<localdb::FileModel> file;
  if (model->fileId) file = co_await files_.getFileByLocalId(*model->fileId);
  std::vector<localdb::FormCard> cards = form_.findCards(start, start);
  std::vector<localdb::District> districts = repository_.districtRepository().getDistricts();
  std::vector<localdb::Hashtag> hashtags = repository_.hashtagRepository().getHashtags();
  // The owner's suggestions are the phone book's, for a user who may open it.
  std::vector<localdb::Contact> contacts;
  if (user.canSeePhoneBook()) contacts = repository_.contactRepository().getMyContacts();

  // Copied after the wait for the file, not before it, so a state emitted in the meantime is not
  // overwritten with older values.
  FileState next = state();
  // Everything remembered about a previously opened file is cleared first, since the branch below
  // sets these again only for a file the server has.
  base_.clear();
  openedInBin_ = false;
  hidden_ = Hidden{};
  std::shared_ptr<localdb::File> opened;
  // A local draft has no server id. It gets no base body and hides nothing, since there is no
  // server copy it could disagree with.
  if (file && !file->file()->serverId.value_or(std::string()).empty()) {
    const localdb::File& f = *file->file();
    // Copied before takeUserCity and any edit touch the record, so the base body describes the
    // file as it was stored.
    opened = std::make_shared<localdb::File>(f);
    openedInBin_ = f.recycleBin;
    // Without the right the server strips the contacts; without the phone book it sends only
    // their ids, which name nothing here. A link to a contact not held (its sync still on its
    // way) names an owner the server has: neither asked for nor sent, so the save keeps it.
    const bool seesContacts = user.canSeeFileAddress(f);
    // Tells a missing record from a missing owner. With the phone book, a link with id 0 means
    // nobody was entered and the field stays open, while a non-zero id without a record is hidden.
    // Without the phone book, any link that cannot be read is hidden.
    const bool phoneBook = user.canSeePhoneBook();
    const auto notHeld = [phoneBook](const auto& link) {
      return !link.target() && (!phoneBook || link.targetId() != 0);
    };
    hidden_.address = !seesContacts;
    hidden_.owner = !seesContacts || notHeld(f.customer);
    hidden_.guard = !seesContacts || notHeld(f.guard);
  }
  if (file) {
    holdCompanions(*file->file());
    next.media = storedMedia(*file);
    next.selectedHashtags = chosen(file->file()->hashtags, hashtags);
    next.selectedDistricts = chosen(file->file()->districts, districts);
  } else {
    file = newFileModel(user);
    next.media = std::make_shared<MediaList>();
    next.selectedHashtags.clear();
    next.selectedDistricts.clear();
  }
  // Runs for opened and new files alike, and after the stored copy was taken, so a city filled in
  // here is not part of the base body.
  takeUserCity(*file->file(), user);
  next.status = FileStatus::normal;
  next.cards = std::move(cards);
  next.tradeType = start;
  next.propertyType = start;
  next.pageType = model->pageType;
  next.mapController = std::make_shared<MapController>();
  next.districts = std::move(districts);
  next.hashtags = std::move(hashtags);
  next.contacts = std::move(contacts);
  // The description lives in this controller while the editor is open. prepareFile copies it back
  // into the file.
  next.descriptionController = std::make_shared<TextController>();
  next.descriptionController->text = QString::fromStdString(text(file->file()->description));
  next.fileModel = file;
  next.user = std::move(user);
  const std::int64_t trade = file->file()->tradeType;
  emitState(std::move(next));
  // Has to follow the emit: storedBody starts from the current state and needs the offered
  // hashtags and districts that were just put there. If the body cannot be built, the base stays
  // empty and the file still opens.
  if (opened) {
    try {
      base_ = storedBody(localdb::FileModel(opened)).dump();
    } catch (const std::exception& error) {
      qCWarning(lcFileBloc) << "the opened file has no request form:" << error.what();
    }
  }

  // An archived file shows its plain trade; a draft saved before any choice has none.
  const std::int64_t plain = trade > 8 ? trade - 8 : trade;
  // Starts the chain that brings the remaining cards: the trade handler posts the property
  // selection in turn. Trade 11 is opened as 3, and 0 or less as 0. On a page that is not an edit
  // page, the first cards stay until the user chooses.
  if (isEditPage(model->pageType)) add(FileTradeSelectedEvent{plain >= 1 ? plain : 0});
  // Takes the reference that hasChanges compares with, once the file, media and description are in
  // the state.
  markPristine();
}

// Reduces everything entered to one string by building the body a save would send. Two calls with
// the same entries give the same text, so comparing strings is enough to find a change.
std::string FileBloc::enteredValues() const {
  if (!state().fileModel) return {};
  // A copy: the editor's pieces are written into the file only when it is saved.
  auto copy = std::make_shared<localdb::File>(*state().fileModel->file());
  prepareFile(*copy);
  nlohmann::ordered_json body;
  try {
    body = requestBody(localdb::FileModel(copy));
  } catch (const std::exception& error) {
    // A value the body cannot hold was entered all the same.
    return std::string("unreadable: ") + error.what();
  }
  if (!body.is_object()) return {};
  // Opening an edit page sets trade and property through its own events, so these fields must not
  // count as something the user entered.
  body.erase("trade_ref");
  body.erase("type");
  if (body.contains("customer_ref") && body["customer_ref"].is_object()) body["customer_ref"].erase("type");
  return body.dump();
}

void FileBloc::markPristine() { pristine_ = enteredValues(); }

// Builds the whole body anew on each call, so the answer is current without any handler keeping a
// flag, at the cost of that work each time. Without a file there is nothing to lose and the answer
// is no.
bool FileBloc::hasChanges() const { return state().fileModel && enteredValues() != pristine_; }

// --- the form's cards ---

void FileBloc::onTradeSelected(const FileTradeSelectedEvent& event) {
  // Replaces all cards after the first, since those of the earlier trade and property no longer
  // apply. The new trade is kept in the state; the file's own value changes only on saving.
  const std::int64_t start = cardStartValue(state().pageType);
  std::vector<localdb::FormCard> more = form_.findCards(event.tradeType, start);
  FileState next = state();
  next.cards = joinCards(std::move(next.cards), 1, std::move(more));
  next.status = FileStatus::select;
  next.tradeType = event.tradeType;
  // The property goes back to its start value because the one chosen before belonged to the cards
  // just dropped.
  next.propertyType = start;
  emitState(std::move(next));
  if (isEditPage(state().pageType)) {
    // Read from the file, which still holds the stored property. Changing the trade on an edit
    // page therefore returns to that property, not to one picked since. A value below 1 is sent as
    // 0.
    const std::int64_t property = state().fileModel ? state().fileModel->file()->propertyType : 0;
    add(FilePropertySelectedEvent{property >= 1 ? property : 0});
  }
}

void FileBloc::onPropertySelected(const FilePropertySelectedEvent& event) {
  // Looks up cards by the trade in the state, so the trade has to be selected first. A property
  // event handled before it would fetch the cards of the start value.
  std::vector<localdb::FormCard> more = form_.findCards(state().tradeType, event.propertyType);
  FileState next = state();
  if (isEditPage(next.pageType) && next.fileModel) {
    if (const auto customer = next.fileModel->file()->customer.target()) {
      // Sets on an edit page whether the owner has other files, before anything is typed into the
      // mobile field.
      const CustomerFiles found = customerFiles(text(customer->mobile), false);
      next.hasCustomerFiles = found.has;
      next.searchCustomerId = found.contactId;
    }
  }
  // Two cards stay, the ones the trade and property choices were made on, and those of the earlier
  // property are replaced.
  next.cards = joinCards(std::move(next.cards), 2, std::move(more));
  next.status = FileStatus::select;
  next.propertyType = event.propertyType;
  emitState(std::move(next));
}

void FileBloc::onToggleChange(const FileToggleChangeEvent& event) {
  // Trade and property change which cards exist, so they go through their events. Other toggles
  // only alter the file and emit no state.
  const std::int64_t key = event.toggle.key.value_or(0);
  if (event.toggle.parentKey == "trade") {
    add(FileTradeSelectedEvent{key});
  } else if (event.toggle.parentKey == "property") {
    add(FilePropertySelectedEvent{key});
  } else if (state().fileModel) {
    // The card redraws its own toggle.
    editedFile().addToggleAttribute(event.toggle, event.checked);
  }
}

// --- inputs ---

void FileBloc::onInputChanged(const FileInputChangedEvent& event) {
  if (!state().fileModel) return;
  const FormInput& input = event.input;
  // The fields refuse what does not pass; whatever else sends a value is held to the same check.
  std::string value;
  // A field with a rule stores the form its check returns, and a refused value leaves the earlier
  // one in the file. Free text passes through typedValue, which only normalises number inputs.
  if (const TypedRule rule = TypedInput::ruleOf(input); rule != TypedRule::text) {
    TypedCheck checked = TypedInput::check(rule, QString::fromStdString(event.value), 0);
    if (!checked.accepted()) {
      qCDebug(lcFileBloc) << "a value refused by its field's check was not stored";
      return;
    }
    value = std::move(checked.stored);
  } else {
    value = typedValue(input, event.value);
  }
  // Must come before the two steps below: convertPrices reads the prices and metres back from the
  // file and would otherwise work with the old value.
  editedFile().addInputAttribute(input, value);

  if (input.parentKey == "customer" && input.key == "mobile_1") {
    // Searches with the bin included, unlike the checks made when an owner is selected or a file
    // opened. A state is emitted only if the answer changed, so typing a number does not redraw
    // the form at each key.
    const CustomerFiles found = customerFiles(value, true);
    if (found.has != state().hasCustomerFiles || found.contactId != state().searchCustomerId) {
      FileState next = state();
      next.status = FileStatus::normal;
      next.hasCustomerFiles = found.has;
      next.searchCustomerId = found.contactId;
      emitState(std::move(next));
    }
    return;
  }
  // Redraws only if the other price was written, since the typed field already shows its own text.
  if (convertPrices(input)) emitWith(FileStatus::normal);
}

bool FileBloc::convertPrices(const FormInput& input) {
  // Keeps the price per metre, the total and the metres consistent by recomputing the price that
  // was not typed. It returns true only when it wrote one. It applies to plain trades 1 to 8 that
  // are priced by the metre.
  const std::string group = text(input.parentKey);
  const std::string key = text(input.key);
  const std::int64_t trade = state().tradeType;
  if ((group != "price" && group != "meter") || trade < 1 || trade > 8 || !isPricedByMetre(trade)) return false;
  // Which metre field counts depends on the property, so typing into another one changes no price.
  const char* metresKey = pricedMetresKey(state().propertyType);

  localdb::FileModel model = editedFile();
  // Whole prices: a fraction typed into a price does not count.
  const auto whole = [&](const char* priceKey) {
    return localdb::StringUtil::toInt(localdb::StringUtil::trimmed(model.getAttribute(priceKey, "price"))).value_or(0);
  };
  const std::int64_t perMetre = whole("price_1");
  const std::int64_t total = whole("price_2");
  const double metres = numberOf(model.getAttribute(metresKey, "meter"));
  // Without a positive area there is nothing to multiply by, and this also guards the division
  // below.
  if (metres <= 0) return false;

  // An amount that does not fit is not written. The other price then keeps its old value and the
  // caller does not redraw.
  const auto write = [&](const char* priceKey, double value) {
    const std::optional<std::int64_t> amount = rounded(value);
    if (!amount) return false;
    model.addInputAttributeByKeys(priceKey, "price", std::to_string(*amount));
    return true;
  };
  const bool perMetreTyped = group == "price" && key == "price_1";
  const bool totalTyped = group == "price" && key == "price_2";
  const bool metresTyped = group == "meter" && key == metresKey;
  // With 50 metres, a price per metre of 2000000 writes a total of 100000000. When the metres
  // change and both prices are set, the price per metre is kept and the total follows. Clearing
  // the price per metre leaves the total as it was.
  if ((perMetreTyped || metresTyped) && perMetre > 0) return write("price_2", double(perMetre) * metres);
  // Reached for a typed total, or for changed metres while no price per metre is set. A total of
  // 1000 over 30 metres writes 33, and the total itself stays as typed.
  if ((totalTyped || metresTyped) && total > 0) return write("price_1", double(total) / metres);
  return false;
}

// --- the customer ---

FileBloc::CustomerFiles FileBloc::customerFiles(const std::string& mobile, bool withBin) const {
  // A blank number is not looked up, and a number of no known contact gives the same empty result.
  if (localdb::StringUtil::trimmed(mobile).empty()) return {};
  const std::optional<localdb::Contact> contact = repository_.contactRepository().findByMobile(mobile);
  return contact ? customerFiles(*contact, withBin) : CustomerFiles{};
}

FileBloc::CustomerFiles FileBloc::customerFiles(const localdb::Contact& contact, bool withBin) const {
  // Without the right to sensitive details the editor does not tell that other files exist. A
  // contact with id 0 is not stored, so no file can be linked to it.
  if (!state().user || !state().user->canSeeSensitiveInfo() || contact.id == 0) return {};
  std::vector<localdb::FilterModel> filters{
      localdb::FilterModel("customer_id", localdb::FilterValueModel(std::to_string(contact.id)))};
  if (withBin) filters.emplace_back("ignore_delete", localdb::FilterValueModel(std::string("true")));
  const std::int64_t count = files_.getFileCount(filters);
  const std::int64_t edited = state().fileModel ? state().fileModel->file()->id : 0;
  // A count of two or more proves another file even if the edited one is among them. A single file
  // counts at once only when the edited one is not stored yet. Records are therefore loaded only
  // when one file is found and it may be the edited one.
  bool others = count > 1 || (count == 1 && edited == 0);
  if (count == 1 && edited != 0) {
    // The one file may be the edited one itself.
    const auto page = files_.getFiles(filters, 1);
    others = std::any_of(page.begin(), page.end(),
                         [&](const localdb::FileModel& model) { return model.file()->id != edited; });
  }
  return others ? CustomerFiles{true, contact.id} : CustomerFiles{};
}

void FileBloc::onCustomerSelected(const FileCustomerSelectedEvent& event) {
  const std::optional<localdb::Contact> contact =
      repository_.contactRepository().findByServerId(event.contactServerId);
  // A contact that is no longer stored, or an event that arrives before a file is open, changes
  // nothing.
  if (!contact || !state().fileModel) return;
  // The file receives its own copy of the contact, so later edits in the form do not alter the
  // object returned by the lookup.
  editedFile().addCustomer(std::make_shared<localdb::Contact>(*contact));
  const CustomerFiles found = customerFiles(*contact, false);
  FileState next = state();
  next.status = FileStatus::normal;
  next.hasCustomerFiles = found.has;
  next.searchCustomerId = found.contactId;
  emitState(std::move(next));
}

void FileBloc::onGender(const ContactGenderEvent& event) {
  if (state().fileModel) {
    localdb::File& file = *state().fileModel->file();
    std::shared_ptr<localdb::Contact> customer = file.customer.target();
    // The gender may be chosen before a name or number is entered, so an empty contact is made to
    // carry it. One that exists is changed in place and keeps its other details.
    if (!customer) {
      customer = std::make_shared<localdb::Contact>();
      file.customer.setTarget(customer);
    }
    customer->gender = event.gender;
  }
  emitState(state());
}

// --- the rest of the form ---

void FileBloc::onCheckboxChanged(const FileCheckboxChangedEvent& event) {
  // The private mark belongs to the file, while the other three are choices for the save and stay
  // in the state. prepareFile reads the archive choice and requestBody the SMS one.
  if (state().fileModel) state().fileModel->file()->isPrivate = event.isPrivate;
  FileState next = state();
  next.status = FileStatus::normal;
  next.toArchive = event.toArchive;
  next.toTelegram = event.toTelegram;
  next.sendSMS = event.sendSMS;
  emitState(std::move(next));
}

void FileBloc::onMediaSelected(const FileMediaSelectedEvent& event) {
  // Going on with no paths would turn loading on with no new media behind it.
  if (event.paths.isEmpty()) return;
  // Pictures first, then videos, audio, documents and whatever else, each group in the order given.
  std::vector<std::shared_ptr<MediaModel>> groups[5];
  for (const QString& path : event.paths) {
    // Starts as the last group, so a file of no recognised kind is still added, as a document
    // after the others.
    int group = 4;
    MediaType type = MediaType::document;
    if (FileUtil::isImage(path)) {
      group = 0;
      type = MediaType::image;
    } else if (FileUtil::isVideo(path)) {
      group = 1;
      type = MediaType::video;
    } else if (FileUtil::isAudio(path)) {
      group = 2;
      type = MediaType::audio;
    } else if (FileUtil::isDocument(path)) {
      group = 3;
    }
    auto item = std::make_shared<MediaModel>(type, path);
    // Groups from 2 up, that is audio, documents and the rest, carry their file name. prepareFile
    // stores it beside the address after the upload.
    if (group >= 2) item->name = FileUtil::getFileName(path);
    groups[group].push_back(std::move(item));
  }
  FileState next = state();
  // Appends to the list the current state also points to, so the items are visible there even
  // before the new state is emitted. A removal works on a copy instead.
  for (auto& group : groups) next.media->insert(next.media->end(), group.begin(), group.end());
  next.status = FileStatus::normal;
  // Stays on until a loading event switches it off, which the handler in the constructor ignores
  // while a save is under way.
  next.loading = true;
  emitState(std::move(next));
}

void FileBloc::onMediaRemoved(const FileMediaRemovedEvent& event) {
  if (!state().fileModel || !state().media) return;
  FileState next = state();
  // A list of its own: the media view holds the old one until it draws this state.
  auto media = std::make_shared<MediaList>(*next.media);
  // Matches by uploaded address, so an item still without one cannot be removed by this event.
  const auto at = std::find_if(media->begin(), media->end(), [&](const std::shared_ptr<MediaModel>& m) {
    return m && m->url && m->url->toStdString() == event.address;
  });
  if (at == media->end()) return;
  localdb::File& file = *next.fileModel->file();
  // The new cover is chosen before the item is erased, because its neighbours are found from its
  // position. Removing any other item leaves the cover alone.
  if (file.cover.value_or(std::string()) == event.address) file.cover = coverAfterRemoving(*media, *at);
  media->erase(at);
  next.media = std::move(media);
  next.status = FileStatus::normal;
  emitState(std::move(next));
}

void FileBloc::onLocationSelected(const FileLocationSelectedEvent& event) {
  if (state().fileModel) {
    // Each choice makes a fresh location, so nothing of an earlier one remains in the file.
    auto location = std::make_shared<localdb::Location>();
    location->lat = event.lat;
    location->lng = event.lng;
    state().fileModel->file()->location.setTarget(std::move(location));
  }
  if (state().mapController) state().mapController->move(LatLng{event.lat, event.lng}, 14);
  emitWith(FileStatus::normal);
}

void FileBloc::onDistrictsSelected(const FileDistrictsSelectedEvent& event) {
  FileState next = state();
  // No list at all means the choice was cleared. The file's own ids are not touched here:
  // writeChoice brings them into line on saving.
  if (!event.districts) {
    next.selectedDistricts.clear();
  } else {
    // A district made in a chooser joins the offered ones.
    offerNew(next.districts, *event.districts);
    next.selectedDistricts = *event.districts;
  }
  next.status = FileStatus::normal;
  emitState(std::move(next));
}

void FileBloc::onHashtagsSelected(const FileHashtagsSelectedEvent& event) {
  FileState next = state();
  // Runs before the selection is replaced so that a hashtag just made in the chooser is both
  // offered and known to the save.
  offerNew(next.hashtags, event.selectedHashtags);
  next.selectedHashtags = event.selectedHashtags;
  next.status = FileStatus::attrChanged;
  emitState(std::move(next));
}

void FileBloc::onHashtagRemoved(const FileHashtagRemovedEvent& event) {
  FileState next = state();
  // The id leaves the file at once, not only on saving. Without a file only the selection shrinks.
  dropChoice(next.selectedHashtags, next.fileModel ? &next.fileModel->file()->hashtags : nullptr, event.hashtag);
  next.status = FileStatus::attrChanged;
  emitState(std::move(next));
}

void FileBloc::onDistrictRemoved(const FileDistrictRemovedEvent& event) {
  FileState next = state();
  dropChoice(next.selectedDistricts, next.fileModel ? &next.fileModel->file()->districts : nullptr, event.district);
  next.status = FileStatus::attrChanged;
  emitState(std::move(next));
}

// --- saving ---

void FileBloc::prepareFile(localdb::File& file, const FileState& s) {
  // Read first, because the last line of this method overwrites the trade it depends on. A file
  // that is already archived stays so even when the archive choice is off.
  const bool archived = file.tradeType > 8 || s.toArchive;
  file.propertyType = s.propertyType;
  std::vector<std::string> documents;
  // The names go with the addresses: an upload's address names nothing a user chose (an SVG's
  // is the upload's id), so a document saved is shown by the name it was picked under. A name
  // the file already held stays; the entries of media no longer there go.
  const std::map<std::string, std::string> held = localdb::DocumentMetadataUtils::decodeToMap(file.documentsMetadata);
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  // The media list must be set here; opening and resetting the editor both provide one.
  for (const auto& item : *s.media) {
    // An item without an address has not finished uploading, so there is nothing to store for it.
    if (!item || !item->url) continue;
    std::string address = item->url->toStdString();
    const QString picked = item->name.value_or(QString()).trimmed();
    const auto kept = held.find(address);
    // The name picked now wins, then the one the file held for this address. With neither, the
    // item gets no entry.
    const std::string name = !picked.isEmpty() ? picked.toStdString() : kept != held.end() ? kept->second : std::string();
    // Comes before the address is moved into the list below, since it still needs the text.
    if (!name.empty()) names.push_back({{"src", address}, {"name", name}});
    documents.push_back(std::move(address));
  }
  file.documents = std::move(documents);
  std::vector<std::string> metadata = localdb::DocumentMetadataUtils::encodeFromDynamicList(names);
  // With no names at all the field is unset instead of holding an empty list.
  if (metadata.empty()) file.documentsMetadata.reset();
  else file.documentsMetadata = std::move(metadata);
  // Passes the offered records along with the selected ones, so that ids unknown here are kept and
  // known ones that were deselected are dropped.
  writeChoice(file.hashtags, file.hashtagNames, s.selectedHashtags, s.hashtags);
  writeChoice(file.districts, file.districtNames, s.selectedDistricts, s.districts);
  file.description = s.descriptionController ? s.descriptionController->text.toStdString() : std::string();
  // Only a chosen live trade moves into the archive; one without a trade stays without.
  const bool live = s.tradeType >= 1 && s.tradeType <= 8;
  // Trade 3 on an archived file, or with the archive choice on, is stored as 11. Trade 0 stays 0
  // in both cases.
  file.tradeType = archived && live ? s.tradeType + 8 : s.tradeType;
}

nlohmann::ordered_json FileBloc::requestBody(const localdb::FileModel& model, const FileState& s) const {
  // Expects a file that prepareFile has already written, since the unknown ids added below are
  // read from the file's own lists.
  nlohmann::ordered_json body = model.toRequestJson(repository_.folvanDatabase());
  if (!body.is_object()) body = nlohmann::ordered_json::object();
  // The request form names only districts and hashtags stored here; the others the file
  // still carries go along by id, so the server keeps those it knows. One the store has come
  // to know since the editor opened is in the form already: not sent twice.
  const auto addUnknown = [&](const char* key, const std::vector<std::string>& ids) {
    // With nothing to add, the key is left as the form made it, so no empty list appears in the
    // body.
    if (ids.empty()) return;
    if (!body.contains(key) || !body[key].is_array()) body[key] = nlohmann::ordered_json::array();
    nlohmann::ordered_json& items = body[key];
    // If the form already lists id 7 and the unknown ids are 7 and 9, only 9 is appended.
    for (const std::string& id : ids) {
      const bool listed = std::any_of(items.begin(), items.end(), [&](const nlohmann::ordered_json& item) {
        return item.is_object() && item.value("id", std::string()) == id;
      });
      if (!listed) items.push_back({{"id", id}});
    }
  };
  addUnknown("district", unknownIds(model.file()->districts, s.districts));
  addUnknown("hashtag", unknownIds(model.file()->hashtags, s.hashtags));
  // The key is present only when the message is wanted; it is never sent as false.
  if (s.sendSMS) body["send_sms"] = true;
  return body;
}

nlohmann::ordered_json FileBloc::storedBody(const localdb::FileModel& stored) const {
  // The editor's pieces as opening the file makes them, then written back as a save does.
  const localdb::File& f = *stored.file();
  FileState as = state();
  as.media = storedMedia(stored);
  as.selectedHashtags = chosen(f.hashtags, as.hashtags);
  as.selectedDistricts = chosen(f.districts, as.districts);
  as.descriptionController = std::make_shared<TextController>();
  as.descriptionController->text = QString::fromStdString(text(f.description));
  // Trade 11 becomes 3 here, and prepareFile turns it back into 11 because the file itself is
  // still archived.
  const std::int64_t plain = f.tradeType > 8 ? f.tradeType - 8 : f.tradeType;
  as.tradeType = plain >= 1 ? plain : 0;
  as.propertyType = f.propertyType >= 1 ? f.propertyType : 0;
  // Both are choices for one save and not part of the stored file, so whatever is set in the
  // editor must not leak into its body.
  as.toArchive = false;
  as.sendSMS = false;
  // prepareFile writes into the file it is given, so the stored record is passed as a copy.
  auto copy = std::make_shared<localdb::File>(f);
  prepareFile(*copy, as);
  return requestBody(localdb::FileModel(copy), as);
}

bool FileBloc::isHidden(const FormInput& input) const {
  // The address is the single hidden input of its group, while for the owner and the guard the
  // whole group is hidden together.
  const std::string group = text(input.parentKey);
  if (group == "customer") return hidden_.owner;
  if (group == "guard") return hidden_.guard;
  return group == "info" && text(input.key) == "address" && hidden_.address;
}

std::vector<std::string> FileBloc::hiddenPaths() const {
  // Names the same hidden parts as isHidden, but as paths in the request body, where the owner is
  // customer_ref and a slash leads to a field inside a group.
  std::vector<std::string> paths;
  if (hidden_.owner) paths.emplace_back("customer_ref");
  if (hidden_.guard) paths.emplace_back("guard");
  // Whoever may not see the address may not see the point on the map either, so both paths go
  // together.
  if (hidden_.address) {
    paths.emplace_back("info/address");
    paths.emplace_back("map");
  }
  return paths;
}

QStringList FileBloc::fieldTitles(const std::vector<std::string>& paths) const {
  static const std::map<std::string, QString> fixed = {
      {"trade_ref", QStringLiteral("نوع معامله")},
      {"type", QStringLiteral("نوع ملک")},
      {"district", QStringLiteral("محلات")},
      {"hashtag", QStringLiteral("برچسب")},
      {"media_links", QStringLiteral("تصاویر و پیوست ها")},
      {"metadata", QStringLiteral("تصاویر و پیوست ها")},
      {"cover", QStringLiteral("تصاویر و پیوست ها")},
      {"agent_ref", QStringLiteral("اختصاص به")},
      {"city_ref", QStringLiteral("شهر")},
      {"label", QStringLiteral("رنگ فایل")},
      {"status", QStringLiteral("فایل شخصی")},
      {"dates", QStringLiteral("تاریخ ثبت")},
      {"visit_hour", QStringLiteral("ساعت بازدید")},
      {"map", QStringLiteral("موقعیت روی نقشه")},
      {"info/desc", QStringLiteral("توضیحات")},
  };
  const FileState& s = state();
  // Trades from 5 up are requests, whose inputs carry titles of their own. The archive offset is
  // removed first, so 13 counts as 5.
  const bool request = (s.tradeType > 8 ? s.tradeType - 8 : s.tradeType) >= 5;
  const auto titleOf = [&](const FormInput& in) {
    return QString::fromStdString(text(request ? in.requestTitle : in.title));
  };
  QStringList out;
  for (const std::string& path : paths) {
    // The path info/address splits into info and address. Without a slash the whole path is the
    // top part.
    const std::size_t slash = path.find('/');
    const std::string top = path.substr(0, slash);
    QString title;
    // The full path is tried before its top part: info/desc has a title of its own, while a path
    // below media_links takes the title of the whole group.
    if (const auto it = fixed.find(path); it != fixed.end()) title = it->second;
    else if (const auto top_ = fixed.find(top); top_ != fixed.end()) title = top_->second;
    for (const localdb::FormCard& card : s.cards) {
      // The first card that yields a title settles it, and a title from the fixed table skips the
      // cards altogether.
      if (!title.isEmpty()) break;
      if (slash == std::string::npos) {
        // A group of options: the title of its card.
        for (const FormToggle& option : card.toggles)
          if (text(option.parentKey) == top && card.title && !card.title->empty()) title = QString::fromStdString(*card.title);
        continue;
      }
      // The body and the form use different names for the owner's group, so the path is translated
      // before it is compared with the inputs.
      const std::string group = top == "customer_ref" ? "customer" : top;
      const std::string key = path.substr(slash + 1);
      // The stepper is linked to the card separately from its inputs, so both are gathered in one
      // list to be searched alike.
      std::vector<FormInput> inputs;
      for (std::size_t i = 0; i < card.inputs.size(); ++i) inputs.push_back(card.inputs[i]);
      if (const auto stepper = card.stepper.target()) inputs.push_back(*stepper);
      for (const FormInput& in : inputs)
        if (text(in.parentKey) == group && text(in.key) == key) title = titleOf(in);
    }
    // A path that neither the table nor the cards now shown can name still appears, under a
    // general title, so no difference goes unmentioned.
    if (title.isEmpty()) title = QStringLiteral("سایر مشخصات");
    // Several paths share a title, as the media keys do, and each title is listed once, in the
    // order of its first path.
    if (!out.contains(title)) out << title;
  }
  return out;
}

FileState FileBloc::nextFileState(std::int64_t insertedFileId, std::int64_t insertedAutoCode) const {
  // Builds the blank form that follows a saved file and returns it without emitting. What is not
  // set below carries over from the current state, such as the page type, the offered districts
  // and hashtags, the contacts and the user.
  const std::int64_t start = cardStartValue(state().pageType);
  std::vector<localdb::FormCard> cards = form_.findCards(start, start);
  FileState next = state();
  const localdb::UserModel user =
      next.user ? *next.user : repository_.accountRepository().getCurrentUserModel();
  // This status and the two ids below announce the saved file; FileInsertedInteractedEvent clears
  // them again.
  next.status = FileStatus::inserted;
  next.tradeType = start;
  next.propertyType = start;
  next.cards = std::move(cards);
  next.mapController = std::make_shared<MapController>();
  next.selectedHashtags.clear();
  next.selectedDistricts.clear();
  // A new list instead of a cleared one: the current state points to the old list, and clearing it
  // would empty that state's media too. The description gets a new controller for the same reason.
  next.media = std::make_shared<MediaList>();
  next.fileModel = newFileModel(user);
  takeUserCity(*next.fileModel->file(), user);
  next.descriptionController = std::make_shared<TextController>();
  next.hasCustomerFiles = false;
  next.searchCustomerId = 0;
  next.insertedFileId = insertedFileId;
  next.insertedAutoCode = insertedAutoCode;
  return next;
}

}  // namespace app
