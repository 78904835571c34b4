/*
 * Keeps the list of hashtags and the part of it that the current search shows, and turns events
 * into new states for the screen. A handler copies the state, changes the copy and emits it whole;
 * a file count is the exception, written in place. Saving and removing are coroutines that wait
 * for the repository, so they take the state and look up positions again after the wait. Changes
 * made elsewhere arrive through the event bus as refresh events, and may come before or after the
 * result of our own request, so both paths accept a hashtag that is already listed or already
 * gone.
 */
#include "app/hashtag/state/hashtag_bloc.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/common/util/utility.h"
#include "broadcast/event_bus.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/hashtag_repository.h"

namespace app {

using localdb::Hashtag;
using Hashtags = std::vector<Hashtag>;

namespace {

// The place of the first hashtag with that server id; none when it is not listed.
std::optional<std::size_t> find(const Hashtags& list, const std::string& serverId) {
  // A hashtag without a server id is compared as if its id were empty.
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const Hashtag& h) { return h.serverId.value_or(std::string()) == serverId; });
  if (it == list.end()) return std::nullopt;
  return std::size_t(it - list.begin());
}

QString titleOf(const Hashtag& hashtag) { return QString::fromStdString(hashtag.title.value_or(std::string())); }

// A value of another JSON type counts as missing, so that get() cannot throw inside the bus
// handler.
std::optional<std::string> textAt(const nlohmann::ordered_json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

const QString& HashtagBloc::duplicateMessage() {
  static const QString text = QStringLiteral("برچسبی با این عنوان قبلا تعریف شده است!");
  return text;
}

const QString& HashtagBloc::emptyMessage() {
  static const QString text = QStringLiteral("نام برچسب را وارد کنید.");
  return text;
}

const QString& HashtagBloc::refusedMessage() {
  static const QString text = QStringLiteral("برچسب ذخیره نشد؛ دوباره تلاش کنید.");
  return text;
}

HashtagBloc::HashtagBloc(repository::ApplicationRepository& repository)
    : Bloc<HashtagState>(HashtagState{}), repository_(repository) {
  on<HashtagInitialEvent>([this](const HashtagInitialEvent&) { onInitial(); });
  on<HashtagSearchEvent>([this](const HashtagSearchEvent& e) { onSearch(e); });
  on<HashtagCountChangedEvent>([this](const HashtagCountChangedEvent& e) { onCountChanged(e); });
  on<HashtagSaveEvent>([this](HashtagSaveEvent e) { return onSave(std::move(e)); });
  on<HashtagEditEvent>([this](const HashtagEditEvent& e) { onEdit(e); });
  on<HashtagEditClosedEvent>([this](const HashtagEditClosedEvent&) { onEditClosed(); });
  on<HashtagRemoveEvent>([this](HashtagRemoveEvent e) { return onRemove(std::move(e)); });
  on<HashtagRefreshEvent>([this](const HashtagRefreshEvent& e) { onRefresh(e); });
}

// The copy every change to the lists starts from. Dropping the index with the status keeps a
// pending rename from being carried into the new state, where the index could point at another
// hashtag.
HashtagState HashtagBloc::next(HashtagStatus status) const {
  HashtagState out = state();
  out.status = status;
  out.selectedIndex = -1;
  return out;
}

void HashtagBloc::onInitial() {
  HashtagState out = next();
  out.hashtags = repository_.hashtagRepository().getHashtags();
  out.showHashtags = out.hashtags;
  out.searchController = std::make_shared<TextController>();
  // A second initial event loads the list again but must not register a second handler, or one
  // notice would be handled twice.
  if (!registered_) {
    registered_ = true;
    repository_.bus().registerHandler(
        "hashtag_notify", kRegistrant,
        [this](const nlohmann::ordered_json& payload) {
          // The handler touches no state itself: the notice joins the other events, and onRefresh
          // reads the record.
          add(HashtagRefreshEvent{textAt(payload, "type").value_or(std::string()), textAt(payload, "id")});
        },
        this);
  }
  emitState(std::move(out));
}

void HashtagBloc::onSearch(const HashtagSearchEvent& event) {
  HashtagState out = state();
  // The controller keeps the text as typed, while the filter uses the converted query. onRefresh
  // later reads the typed one.
  if (out.searchController) out.searchController->text = event.text;
  const QString query = QString::fromStdString(localdb::Util::fixNumbers(event.text.toStdString()));
  // Filtered from the full list and not from what was shown, so that a shorter query brings
  // hashtags back. An empty query matches any title, but a hashtag without a title is left out
  // even then.
  out.showHashtags.clear();
  for (const Hashtag& hashtag : out.hashtags) {
    if (!hashtag.title) continue;
    if (titleOf(hashtag).contains(query, Qt::CaseInsensitive)) out.showHashtags.push_back(hashtag);
  }
  emitState(std::move(out));
}

void HashtagBloc::onCountChanged(const HashtagCountChangedEvent& event) {
  // Kept without an emission: the screen that counted already shows the count.
  HashtagState& current = stateInPlace();
  // The two lists hold separate copies. One left at the old count would bring it back the next
  // time rows are built.
  for (Hashtags* list : {&current.hashtags, &current.showHashtags}) {
    const auto it = std::find_if(list->begin(), list->end(), [&](const Hashtag& h) { return h.id == event.id; });
    if (it != list->end()) it->fileCount = event.count;
  }
}

// The event is taken by value because it has to live in the coroutine's frame across the wait;
// `answer` refers to it there. An empty answer means the name was taken, a text is the reason to
// show in the dialog.
OwnedTask<> HashtagBloc::onSave(HashtagSaveEvent event) {
  const auto answer = [&event](const std::optional<QString>& refusal) {
    if (event.answered) event.answered(refusal);
  };
  const std::string title = event.title.toStdString();
  if (event.id && !find(state().hashtags, *event.id)) {  // gone while its dialog was open
    answer(std::nullopt);
    co_return;
  }
  // Refused here with its own reason, not sent: a name of blanks, or one another hashtag has.
  if (event.title.trimmed().isEmpty()) {
    answer(emptyMessage());
    co_return;
  }
  const repository::HashtagRepository hashtags = repository_.hashtagRepository();
  if (const std::optional<Hashtag> same = hashtags.findByTitle(title)) {
    // A rename to the name it has changes nothing.
    if (event.id && same->serverId == event.id) {
      answer(std::nullopt);
      co_return;
    }
    answer(duplicateMessage());
    co_return;
  }
  // Other events may run during this wait, so nothing found in the lists before it is used after
  // it.
  const std::optional<Hashtag> saved = co_await hashtags.saveHashtag(title, event.id);
  if (!saved) {
    answer(refusedMessage());
    co_return;
  }
  answer(std::nullopt);

  HashtagState out = next();
  const std::string savedId = saved->serverId.value_or(std::string());
  if (!event.id) {
    // A new one joins both lists whatever the search; its live echo may have listed it already.
    if (const auto at = find(out.hashtags, savedId)) out.hashtags[*at] = *saved;
    else out.hashtags.push_back(*saved);
    if (const auto at = find(out.showHashtags, savedId)) out.showHashtags[*at] = *saved;
    else out.showHashtags.push_back(*saved);
  } else {
    // A rename moves the hashtag to the end of the full list but leaves it in its place among
    // those shown. With [a, b, c] in full and [a, c] shown, renaming a gives [b, c, a] and [a, c],
    // even if the new title no longer fits the search.
    const auto inAll = find(out.hashtags, *event.id);
    if (!inAll) co_return;  // gone meanwhile: nothing to show renamed
    out.hashtags.erase(out.hashtags.begin() + std::ptrdiff_t(*inAll));
    out.hashtags.push_back(*saved);
    if (const auto shown = find(out.showHashtags, *event.id)) out.showHashtags[*shown] = *saved;
  }
  emitState(std::move(out));
}

void HashtagBloc::onEdit(const HashtagEditEvent& event) {
  HashtagState out = state();
  out.status = HashtagStatus::edit;
  // A position in showHashtags, not in the full list: the rows are numbered from what is shown.
  out.selectedIndex = event.index;
  emitState(std::move(out));
}

void HashtagBloc::onEditClosed() {
  // Later states (a search keystroke) must not open the dialog again.
  if (state().status != HashtagStatus::edit) return;
  emitState(next());
}

OwnedTask<> HashtagBloc::onRemove(HashtagRemoveEvent event) {
  if (!find(state().hashtags, event.id)) co_return;
  // A refusal leaves the state as it was, without a message.
  const bool accepted = co_await repository_.hashtagRepository().removeHashtag(event.id);
  if (!accepted) co_return;
  HashtagState out = next();
  const auto inAll = find(out.hashtags, event.id);
  if (!inAll) co_return;  // a live removal took it off meanwhile, files included
  out.hashtags.erase(out.hashtags.begin() + std::ptrdiff_t(*inAll));
  if (const auto shown = find(out.showHashtags, event.id))
    out.showHashtags.erase(out.showHashtags.begin() + std::ptrdiff_t(*shown));
  // Reached when this call itself takes the hashtag off, and done before the emission, so that the
  // new list is drawn after the files have let go of it.
  repository_.fileRepository().resetHashtags(event.id);
  emitState(std::move(out));
}

void HashtagBloc::onRefresh(const HashtagRefreshEvent& event) {
  if (!event.id) return;
  const std::string& id = *event.id;
  const std::optional<Hashtag> record = repository_.hashtagRepository().findByServerId(id);
  HashtagState out = next();
  // Both places are taken before anything is erased, since they are needed again to put the record
  // back. With [a, b, c] and a change to b, the place is 1: erasing leaves [a, c], and inserting
  // at 1 gives [a, b, c] with the new b.
  const auto inAll = find(out.hashtags, id);
  const auto shown = find(out.showHashtags, id);
  if (inAll) out.hashtags.erase(out.hashtags.begin() + std::ptrdiff_t(*inAll));
  if (shown) out.showHashtags.erase(out.showHashtags.begin() + std::ptrdiff_t(*shown));

  // Any other type, or a record the repository no longer has, ends as a removal.
  if ((event.type == "create" || event.type == "edit") && record) {
    if (inAll) out.hashtags.insert(out.hashtags.begin() + std::ptrdiff_t(*inAll), *record);
    else out.hashtags.push_back(*record);
    const QString search = state().searchText();
    // The echo of our own new hashtag keeps the place its save gave it, whatever the search.
    const bool keep = event.type == "create" && shown;
    // As typed: this test keeps case and digits, unlike the search itself.
    if (keep || search.isEmpty() || titleOf(*record).contains(search, Qt::CaseSensitive)) {
      if (shown) out.showHashtags.insert(out.showHashtags.begin() + std::ptrdiff_t(*shown), *record);
      else out.showHashtags.push_back(*record);
    }
    emitState(std::move(out));
    return;
  }
  // The echo of a removal already applied here finds nothing in either list, and the screen is not
  // rebuilt for it.
  if (inAll || shown) emitState(std::move(out));
}

}  // namespace app
