#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "local_database/config.h"
#include "local_database/entities/user.h"

namespace objectstore {
class Store;
}

namespace localdb {

class BaseDao;
class UserDao;

// Holder of the open store over the directory "obx" in the data directory.
class ObjectBox {
 public:
  // Opens the store in <dataDir>/obx; throws the store's error when it cannot be opened.
  static std::unique_ptr<ObjectBox> create(const QString& dataDir);
  // Deletes <dataDir>/obx with everything in it; nothing to do when it is absent.
  // Throws std::runtime_error when the directory stays behind.
  static void removeAllData(const QString& dataDir);
  static QString storeDirectory(const QString& dataDir);

  explicit ObjectBox(std::unique_ptr<objectstore::Store> store);
  ~ObjectBox();
  objectstore::Store& store() const { return *store_; }
  void close();
  bool isClosed() const;

 private:
  std::unique_ptr<objectstore::Store> store_;
};

// The one way into the local store for one thread: opens, versions, wipes and
// closes the store, keeps the preferences, the signed-in user and one DAO of
// each kind, handed out by class with getDao<T>().
//
// A database object belongs to the thread that built it. The first full download
// runs on a worker thread with its own database object over the same data
// directory (init(false)); only one of the two holds the store open at a time:
// the main object calls openCloseStore(false) before the worker starts and
// openCloseStore(true) after the worker has closed its own.
//
// Errors are thrown: the store's own errors as they come (already open in another
// process, damaged, no space, no permission), std::logic_error for use before
// init or a DAO class that this object does not hold.
class FolvanDatabase {
 public:
  // An empty `dataDir` means the data directory of the deployment.
  explicit FolvanDatabase(QString dataDir = {});
  ~FolvanDatabase();
  FolvanDatabase(const FolvanDatabase&) = delete;
  FolvanDatabase& operator=(const FolvanDatabase&) = delete;

  // With `checkForRemove`, loads the preferences and wipes the store when its
  // schema version is not Config::kDbVersion (first run included), then opens it,
  // reads the signed-in user and builds the DAOs. Without it, only opens the store
  // (the worker thread's form: preferences untouched, nothing deleted).
  //
  // With `checkForRemove`, a store refused as damaged, or as written for another
  // model, is moved aside (kept, named with the time, see damagedStore()) and a
  // fresh one is opened, and a store of the earlier record format is wiped as at a
  // schema change: either way start-up goes on to sign-in and the first full
  // download. What the opening mended (an index built again) is logged. Any other
  // failure to open is thrown as the store reported it; the preferences stay usable.
  void init(bool checkForRemove = true);

  // A damaged store that the last init moved aside.
  struct DamagedStore {
    QString movedTo;   // the directory that now holds it
    QString reason;    // what was found
    // Files that were only local drafts (never sent to the server) and are lost
    // with it; nothing when they could not be read.
    std::optional<std::vector<int64_t>> lostDrafts;
  };
  const std::optional<DamagedStore>& damagedStore() const { return damaged_; }
  // Closes (false) or reopens (true) the store around the first full download;
  // reopening rebuilds the DAOs and re-reads the signed-in user. Anything else is a no-op.
  void openCloseStore(bool open);
  // Deletes all local data and starts afresh; the three download versions go back
  // to -1 and night mode off. Returns true.
  bool reset();

  // The open store; throws std::logic_error when none is open.
  objectstore::Store& obxStore() const;
  bool isOpen() const;
  // The preferences made by the last init; throws std::logic_error before init.
  Config& config() const;
  // The signed-in user as last read; throws std::logic_error before init.
  const std::optional<User>& currentUser() const;
  // Re-reads the signed-in user from the store (the first User marked current).
  void setCurrentUser();

  template <class T>
  T& getDao() const {
    return static_cast<T&>(daoOfType(typeid(T)));
  }

  const QString& dataDirectory() const { return dataDir_; }

 private:
  // Opens the store over the data directory, moving a damaged one aside and
  // wiping one of an earlier format; true when the store opened is a new one.
  bool openRecovering();
  void moveDamagedAside(const std::string& reason);
  void buildDaos();
  template <class T>
  void add();
  BaseDao& daoOfType(const std::type_info& type) const;

  QString dataDir_;
  std::unique_ptr<ObjectBox> objectBox_;
  std::unique_ptr<Config> config_;
  std::optional<DamagedStore> damaged_;
  std::optional<User> currentUser_;
  bool currentUserSet_ = false;
  UserDao* userDao_ = nullptr;
  struct DaoEntry {
    std::type_index type;
    std::unique_ptr<BaseDao> dao;
  };
  // The DAOs in creation order, the UserDao first.
  std::vector<DaoEntry> daos_;
};

}  // namespace localdb
