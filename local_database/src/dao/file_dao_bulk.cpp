// Bulk actions on files (the server's and the user's), and the upkeep of files: hashtags,
// seen markers, removals, channel state, media and drafts.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "dao/file_dao_viewer.h"
#include "dao/reference_titles.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/document_metadata_utils.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {

using GM = GetMembers;
using Json = FileDao::Json;

constexpr uint64_t kRemoveBatch = 250;
constexpr uint64_t kChannelBatch = 100;

// One action item, read whole before anything changes.
struct ActionItem {
  std::string fileId;
  bool flag = false;                  // "status.delete", "status.pin", "agent_pin"
  int64_t number = 0;                 // "trade_ref", "status.ad", "label", "date.register"
  std::optional<int64_t> date;        // "trade_ref"
  std::optional<std::string> agentId; // "assign_to"
  // "empty"
  int64_t emptyTradeType = 0;
  int64_t emptyPropertyType = 0;
  std::vector<FilterModel> emptyFilters;
};

ActionItem readItem(const std::string& key, const Json& item) {
  if (!item.is_object()) throw JsonTypeError("an action item must be an object");
  ActionItem a;
  a.fileId = GM::getString(item, "file_id");
  a.date = GM::getIntNullable(item, "date");
  a.agentId = GM::getStringNullable(item, "agent_id");
  if (key == "status.delete" || key == "status.pin" || key == "agent_pin") {
    a.flag = GM::getBool(item, "value");
  } else if (key == "trade_ref" || key == "status.ad" || key == "label" || key == "date.register") {
    a.number = GM::getInt(item, "value");
  } else if (key == "empty") {
    const Json& value = GM::getMap(item, "value");
    a.emptyTradeType = GM::getInt(value, "trade_type");
    a.emptyPropertyType = GM::getInt(value, "property_type");
    if (const Json* filters = GM::getListNullable(value, "filters"))
      for (const auto& f : *filters) a.emptyFilters.push_back(FilterModel::fromJson(f));
  }
  return a;
}

void removeAll(std::vector<std::string>& list, const std::string& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Actions that change integers and flags only, or remove: their files are changed in place,
// never read or written whole.
bool changesInPlace(const std::string& key) {
  return key == "status.delete" || key == "trade_ref" || key == "assign_to" || key == "die";
}

// The in-place side of FileDao::applyAction. `found` holds the named files' ids (ascending)
// with their server ids; an id stored twice stands for its first file, as a look-up by server
// id finds it. A record the store will not change in place (damaged) is left to the whole
// path: read, changed by `apply` and written whole. `written`, when given, receives the files
// as stored.
template <class AgentOf, class Apply>
void applyInPlace(objectstore::Box<File>& box, const std::string& key, const std::vector<ActionItem>& actions,
                  const std::vector<std::pair<int64_t, std::optional<std::string>>>& found, AgentOf&& agentOf,
                  Apply&& apply, std::vector<File>* written) {
  std::unordered_map<std::string, std::size_t> at;  // server id -> its file in `found`
  at.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) at.emplace(found[i].second.value_or(std::string()), i);
  std::vector<std::vector<const ActionItem*>> itemsOf(found.size());
  for (const auto& a : actions) {
    const auto file = at.find(a.fileId);
    if (file != at.end()) itemsOf[file->second].push_back(&a);
  }
  const int64_t unpublished = code(AdStatus::unpublished);
  std::vector<int64_t> dying;
  std::vector<objectstore::detail::ScalarChange> changes;
  const auto set = [&changes](uint32_t property, int64_t value) {
    for (auto& c : changes)
      if (c.propertyId == property) return void(c.value = value);
    changes.push_back({property, value});
  };
  if (written) written->reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (itemsOf[i].empty()) continue;
    const int64_t id = found[i].first;
    if (key == "die") {
      dying.push_back(id);
      continue;
    }
    changes.clear();
    std::shared_ptr<User> agent;
    for (const ActionItem* a : itemsOf[i]) {
      if (key == "status.delete") {
        set(File_.recycleBin.id(), a->flag ? 1 : 0);
        if (a->flag) set(File_.dbAdStatus.id(), unpublished);
      } else if (key == "trade_ref") {
        set(File_.tradeType.id(), a->number);
        if (a->date) set(File_.date.id(), *a->date);
        set(File_.dbAdStatus.id(), unpublished);
      } else if (key == "assign_to") {
        agent = agentOf(*a);
        set(File_.agent.id(), agent ? agent->id : 0);
      }
    }
    File file;
    if (box.patchScalarsInTx(id, changes, written ? &file : nullptr)) {
      if (key == "assign_to") file.agent.setTarget(agent);
      if (written) written->push_back(std::move(file));
      continue;
    }
    auto whole = box.get(id);
    if (!whole) continue;
    for (const ActionItem* a : itemsOf[i]) apply(*whole, *a);
    box.put(*whole);
    if (written) written->push_back(std::move(*whole));
  }
  // Removed as they are: writing them first would only rewrite what is removed next.
  if (!dying.empty()) box.removeMany(dying);
}

}  // namespace

bool FileDao::applyAction(const std::string& key, const Json& items, std::vector<File>* written) {
  if (!items.is_array()) throw JsonTypeError("the action items must be a list");
  std::vector<ActionItem> actions;
  actions.reserve(items.size());
  for (const auto& item : items) actions.push_back(readItem(key, item));

  if (written) written->clear();
  std::vector<File> stored;  // handed to `written` once committed
  runInTransaction([&] {
    stored.clear();
    const auto current = userDao().findCurrentUser();
    std::vector<std::string> named;
    named.reserve(actions.size());
    for (const auto& a : actions) named.push_back(a.fileId);
    // A batch gives its files to one agent: it is looked up once, not once per file, and its
    // files share the one copy read.
    std::map<std::string, std::shared_ptr<User>> agents;  // by server id
    const auto agentOf = [&](const ActionItem& a) -> const std::shared_ptr<User>& {
      const std::string agentId = a.agentId.value_or(std::string());
      auto known = agents.find(agentId);
      if (known == agents.end()) {
        auto agent = userDao().findByServerId(agentId, UserType::agent);
        known = agents.emplace(agentId, agent ? std::make_shared<User>(std::move(*agent)) : nullptr).first;
      }
      return known->second;
    };
    // Items naming one file twice apply one after the other to the same record.
    const auto apply = [&](File& file, const ActionItem& a) {
      if (key == "status.delete") {
        file.recycleBin = a.flag;
        if (a.flag) file.adStatus = AdStatus::unpublished;
      } else if (key == "status.pin" || key == "agent_pin") {
        if (!file.pin) file.pin.emplace();
        if (current) {
          const std::string me = current->serverId.value_or(std::string());
          auto& pins = *file.pin;
          const auto pinned = std::find(pins.begin(), pins.end(), me);
          if (a.flag && pinned == pins.end()) pins.push_back(me);
          if (!a.flag && pinned != pins.end()) pins.erase(pinned);
        }
      } else if (key == "assign_to") {
        file.agent.setTarget(agentOf(a));
      } else if (key == "trade_ref") {
        file.tradeType = a.number;
        // Archiving without a date keeps the registration date the file had.
        if (a.date) file.date = *a.date;
        file.adStatus = AdStatus::unpublished;
      } else if (key == "status.ad") {
        file.adStatus = adStatusFromCode(a.number);
      } else if (key == "label") {
        file.label = a.number;
      } else if (key == "date.register") {
        file.date = a.number;
      }
    };
    std::vector<const ActionItem*> empties;
    if (changesInPlace(key)) {
      auto box = getBox<File>();
      const auto found = box.query(File_.serverId.oneOf(named)).build().findIdsWithText(File_.serverId);
      applyInPlace(box, key, actions, found, agentOf, apply, written ? &stored : nullptr);
    } else {
      // Every named file in one read rather than a query per item; an id stored twice stands
      // for its first file, as a look-up by server id finds it.
      std::vector<File> changed = findByServerIds(named);
      std::unordered_map<std::string, std::size_t> at;  // server id -> its file in `changed`
      at.reserve(changed.size());
      for (std::size_t i = 0; i < changed.size(); ++i) at.emplace(changed[i].serverId.value_or(std::string()), i);
      std::vector<bool> acted(changed.size(), false);
      for (const auto& a : actions) {
        const auto found = at.find(a.fileId);
        if (found == at.end()) {
          if (key == "empty") empties.push_back(&a);
          continue;
        }
        acted[found->second] = true;
        apply(changed[found->second], a);
      }
      stored.reserve(changed.size());
      for (std::size_t i = 0; i < changed.size(); ++i)
        if (acted[i]) stored.push_back(std::move(changed[i]));
      if (!stored.empty()) putMany(stored);
    }
    // Emptied last, so that no file of an earlier item is written back after its removal.
    for (const ActionItem* a : empties)
      emptyRecycleBinFiles(a->emptyTradeType, a->emptyPropertyType, a->emptyFilters);
  });
  if (written) *written = std::move(stored);
  return true;
}

bool FileDao::emptyRecycleBinFiles(int64_t tradeType, int64_t propertyType,
                                   std::vector<FilterModel> filters) {
  filters.emplace_back("status.delete", FilterValueModel(std::string("true")), std::nullopt,
                       std::nullopt, true);
  runInTransaction([&] {
    auto bin = builderOf(query(tradeType, propertyType, filters)).build();
    bin.limit(kRemoveBatch);
    // In batches, so that a full bin is never loaded at once; each removed whole.
    while (true) {
      const auto files = bin.find();
      if (files.empty()) break;
      removeBulk(files);
    }
  });
  return true;
}

void FileDao::changeHashtags(const std::vector<std::string>& addIds,
                             const std::string& fileServerId,
                             const std::vector<std::string>& removeIds) {
  runInTransaction([&] {
    auto file = findByServerId(fileServerId);
    if (!file) return;
    auto& hashtags = database().getDao<HashtagDao>();
    // The answer to a change and its live notice both come here, in either order: a hashtag is
    // held once, so whichever comes second changes nothing. A removal takes every copy, which
    // also mends a file that an earlier double delivery left with two.
    for (const auto& id : removeIds) {
      const auto hashtag = hashtags.findByServerId(id);
      if (!hashtag) continue;
      if (file->hashtagNames)
        file->hashtagNames = reference_titles::replaceEntries(
            *file->hashtagNames, hashtag->title.value_or(std::string()), std::nullopt);
      if (file->hashtags) removeAll(*file->hashtags, hashtag->serverId.value_or(std::string()));
    }
    for (const auto& id : addIds) {
      const auto hashtag = hashtags.findByServerId(id);
      if (!hashtag) continue;
      const std::string serverId = hashtag->serverId.value_or(std::string());
      if (file->hashtags && std::find(file->hashtags->begin(), file->hashtags->end(), serverId) != file->hashtags->end())
        continue;
      file->hashtagNames = file->hashtagNames.value_or(std::string()) +
                           hashtag->title.value_or(std::string()) + kListSeparator;
      if (!file->hashtags) file->hashtags.emplace();
      file->hashtags->push_back(serverId);
    }
    save(*file);
  });
}

std::optional<File> FileDao::findByCodeForUnseen(int64_t code) const {
  const Viewer v = viewer();
  if (!v.accountId) throw std::runtime_error("no signed-in account");
  auto file = getQuery<File>(File_.user.equals(*v.accountId) & File_.autoCode.equals(code))
                  .build()
                  .findFirst();
  if (!file || v.managerLevel || !file->isPrivate) return file;
  if (file->agent.targetId() == v.currentId) return file;
  return std::nullopt;
}

void FileDao::setSeen(const std::vector<int64_t>& codes) {
  const Viewer v = viewer();
  if (!v.accountId) throw std::runtime_error("no signed-in account");
  std::vector<File> seen;
  for (int64_t code : codes) {
    auto file = findByCodeForUnseen(code);
    if (!file || !file->notSeen) continue;
    const auto before = file->notSeen->size();
    removeAll(*file->notSeen, v.currentServerId);
    if (file->notSeen->size() != before) seen.push_back(std::move(*file));
  }
  if (!seen.empty()) putMany(seen);
}

void FileDao::removeFileByServerId(const std::string& serverId) {
  if (auto file = findByServerId(serverId)) removeFile(*file);
}

void FileDao::removeFile(File& file) {
  runInTransaction([&] {
    clearAttributes(file);
    if (!file.notes.empty()) {
      std::vector<int64_t> noteIds;
      for (const auto& note : file.notes) noteIds.push_back(note.id);
      removeMany<FileNote>(noteIds);
      file.notes.clear();
    }
    remove<File>(file.id);
  });
}

void FileDao::removeBulk(const std::vector<File>& files) {
  std::vector<int64_t> fileIds, noteIds, locationIds, infoIds, meterIds, tenantIds, visitIds;
  std::set<int64_t> tagIds;
  runInTransaction([&] {
    for (const auto& file : files) {
      fileIds.push_back(file.id);
      for (const auto& note : file.notes) noteIds.push_back(note.id);
      if (file.location.targetId() != 0) locationIds.push_back(file.location.targetId());
      if (file.info.targetId() != 0) infoIds.push_back(file.info.targetId());
      if (file.meter.targetId() != 0) meterIds.push_back(file.meter.targetId());
      if (file.tenant.targetId() != 0) tenantIds.push_back(file.tenant.targetId());
      if (file.visit.targetId() != 0) visitIds.push_back(file.visit.targetId());
      if (file.serverId) {
        for (int64_t id : getQuery<MatchTag>(MatchTag_.propertyFileId.equals(*file.serverId) |
                                             MatchTag_.requestFileId.equals(*file.serverId))
                              .build()
                              .findIds())
          tagIds.insert(id);
      }
    }
    removeMany<Location>(locationIds);
    removeMany<FileNote>(noteIds);
    removeMany<FileInfo>(infoIds);
    removeMany<FileMeter>(meterIds);
    removeMany<Tenant>(tenantIds);
    removeMany<Visit>(visitIds);
    if (!tagIds.empty()) removeMany<MatchTag>(std::vector<int64_t>(tagIds.begin(), tagIds.end()));
    removeMany<File>(fileIds);
  });
}

bool FileDao::removeByParent(int64_t accountId) {
  return runInTransaction([&] {
    // Drafts were never sent: no download brings them back, so they stay.
    const auto files = getQuery<File>(File_.user.equals(accountId) & File_.draft.equals(false))
                           .build()
                           .offset(0)
                           .limit(kRemoveBatch)
                           .find();
    removeBulk(files);
    return files.size() == kRemoveBatch;
  });
}

void FileDao::removeChannelFiles() {
  const int64_t accountId = viewer().accountOrZero();
  runInTransaction([&] {
    auto published = getQuery<File>(File_.user.equals(accountId) &
                                    File_.dbAdStatus.equals(code(AdStatus::published)) &
                                    File_.recycleBin.equals(false))
                         .build();
    published.limit(kChannelBatch);
    while (true) {
      auto files = published.find();
      if (files.empty()) break;
      for (auto& file : files) {
        file.adStatus = AdStatus::unpublished;
        file.viewCount = 0;
      }
      putMany(files);
    }
  });
}

void FileDao::removeMedia(const std::string& fileServerId, const std::string& source) {
  runInTransaction([&] {
    auto file = findByServerId(fileServerId);
    if (!file || !file->documents) return;
    auto& documents = *file->documents;
    const auto at = std::find(documents.begin(), documents.end(), source);
    if (at == documents.end()) return;
    documents.erase(at);
    if (documents.empty()) file->documents.reset();
    file->documentsMetadata = DocumentMetadataUtils::removeBySrc(file->documentsMetadata, source);
    save(*file);
  });
}

File FileDao::saveDraft(File& file) {
  file.draft = true;
  const Viewer v = viewer();
  if (v.accountId) {
    file.user.setTargetId(*v.accountId);
  } else {
    file.user.setTarget(std::shared_ptr<User>());
  }
  if (v.current && v.current->parent.targetId() != 0) file.agent.setTargetId(v.currentId);
  save(file);
  return file;
}

}  // namespace localdb
