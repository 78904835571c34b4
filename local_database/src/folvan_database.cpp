#include "local_database/folvan_database.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QLoggingCategory>

#include <objectstore/errors.h>
#include <objectstore/store.h>

#include <stdexcept>
#include <type_traits>

#include "local_database/dao/base_dao.h"
#include "local_database/dao/collection_dao.h"
#include "local_database/dao/settings_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/model/model.h"
#include "platform/deployment.h"

// The DAO classes, created in this order by buildDaos().
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/file_note_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/dao/form_dao.h"
#include "local_database/dao/note_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/city_dao.h"
#include "local_database/dao/task_dao.h"
#include "local_database/dao/wallpapers_dao.h"
#include "local_database/dao/folvan_position_dao.h"

Q_LOGGING_CATEGORY(lcDatabase, "folvan.database")

namespace localdb {

// --- ObjectBox ---

QString ObjectBox::storeDirectory(const QString& dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("obx"));
}

std::unique_ptr<ObjectBox> ObjectBox::create(const QString& dataDir) {
  makePrivateDirectory(dataDir);
  return std::make_unique<ObjectBox>(openStore(storeDirectory(dataDir).toStdString()));
}

void ObjectBox::removeAllData(const QString& dataDir) {
  const QString path = storeDirectory(dataDir);
  // Deleting the files under an open store would corrupt it; refuse instead.
  if (objectstore::Store::isOpen(path.toStdString()))
    throw objectstore::StoreAlreadyOpenError("the store to delete is still open: " + path.toStdString());
  QDir dir(path);
  if (!dir.exists()) return;
  // Refused (StoreAlreadyOpenError) while another process has the store open.
  objectstore::Store::removeDbFiles(path.toStdString());
  if (!dir.removeRecursively() || dir.exists())
    throw std::runtime_error("cannot delete the store directory " + path.toStdString());
}

ObjectBox::ObjectBox(std::unique_ptr<objectstore::Store> store) : store_(std::move(store)) {}
ObjectBox::~ObjectBox() = default;
void ObjectBox::close() { store_->close(); }
bool ObjectBox::isClosed() const { return store_->isClosed(); }

// --- FolvanDatabase ---

FolvanDatabase::FolvanDatabase(QString dataDir)
    : dataDir_(dataDir.isEmpty() ? platform::Deployment::current().dataDir : std::move(dataDir)) {}

FolvanDatabase::~FolvanDatabase() {
  // The DAOs go before the store they reach through this object.
  daos_.clear();
  if (objectBox_) objectBox_->close();
  // The kept settings record belongs to this store: a store opened later reads its own.
  SettingsDao::cache().reset();
}

void FolvanDatabase::init(bool checkForRemove) {
  // Everything this object held belongs to the previous opening.
  daos_.clear();
  SettingsDao::cache().reset();
  userDao_ = nullptr;
  currentUser_.reset();
  currentUserSet_ = false;
  if (objectBox_) {
    objectBox_->close();
    objectBox_.reset();
  }
  config_ = std::make_unique<Config>();
  damaged_.reset();

  if (checkForRemove) {
    config_->load(dataDir_);
    if (config_->getDbVersion() == Config::kDbVersion) {
      bool fresh = false;
      try {
        fresh = openRecovering();
        qCDebug(lcDatabase) << "✅ ObjectBox store initialized";
      } catch (const std::exception& error) {
        qCDebug(lcDatabase).noquote() << "❌ Error initializing ObjectBox: " + QString::fromUtf8(error.what());
        // The caller gets the store's own reason (already open, damaged, no space,
        // no permission); the preferences stay usable, the DAOs are not built.
        throw;
      }
      if (fresh) SettingsDao(*this).init();
    } else {
      ObjectBox::removeAllData(dataDir_);
      config_->setDbVersion();
      config_->sync();
      objectBox_ = ObjectBox::create(dataDir_);
      SettingsDao(*this).init();
    }
  } else {
    objectBox_ = ObjectBox::create(dataDir_);
  }
  buildDaos();
}

bool FolvanDatabase::openRecovering() {
  try {
    objectBox_ = ObjectBox::create(dataDir_);
    for (const auto& repair : objectBox_->store().repairs())
      qCWarning(lcDatabase).noquote() << "The store was mended: " + QString::fromStdString(repair);
    return false;
  } catch (const objectstore::StoreCorruptError& error) {
    moveDamagedAside(error.what());
  } catch (const objectstore::ModelMismatchError& error) {
    // The model's record in the store no longer fits: damaged, or written for another model.
    // Either way its records cannot be read, and nothing here may delete them.
    moveDamagedAside(error.what());
  } catch (const objectstore::StoreFormatError& error) {
    // Records of an earlier format cannot be read: handled as a schema change,
    // the store is wiped and the first full download fills it again.
    qCWarning(lcDatabase).noquote() << "The store was written in an earlier format and is wiped: "
                                    << QString::fromUtf8(error.what());
    ObjectBox::removeAllData(dataDir_);
  }
  objectBox_ = ObjectBox::create(dataDir_);
  return true;
}

void FolvanDatabase::moveDamagedAside(const std::string& reason) {
  const QString from = ObjectBox::storeDirectory(dataDir_);
  // Kept, never deleted: the user's data may still be recovered from it by hand.
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString to = from + QStringLiteral("-damaged-") + stamp;
  for (int n = 2; QFileInfo::exists(to); ++n) {
    to = from + QStringLiteral("-damaged-") + stamp + QLatin1Char('-') + QString::number(n);
  }
  if (!QDir().rename(from, to)) {
    throw objectstore::StoreCorruptError(reason + "; it could not be moved aside to " + to.toStdString());
  }
  DamagedStore report{to, QString::fromStdString(reason), std::nullopt};
  // Drafts exist only here: name them in the log, as they are lost with the store.
  report.lostDrafts = objectstore::Store::salvageIds<File>(
      to.toStdString(), getObjectBoxModel(nullptr), [](const File& file) { return file.draft; });
  qCWarning(lcDatabase).noquote() << "The store was damaged (" + report.reason +
                                         "); it was moved to " + to + " and a new store was opened";
  if (!report.lostDrafts) {
    qCWarning(lcDatabase) << "The local drafts of the damaged store could not be read; any there are lost";
  } else if (!report.lostDrafts->empty()) {
    QStringList ids;
    for (int64_t id : *report.lostDrafts) ids << QString::number(id);
    qCWarning(lcDatabase).noquote() << QString::number(report.lostDrafts->size()) +
                                           " local drafts, never sent to the server, are lost with the "
                                           "damaged store (local ids " + ids.join(QStringLiteral(", ")) + ")";
  }
  damaged_ = std::move(report);
}

void FolvanDatabase::openCloseStore(bool open) {
  if (!open) {
    if (isOpen()) objectBox_->close();
    return;
  }
  if (isOpen()) return;
  // The old, closed holder stays when the opening fails.
  objectBox_ = ObjectBox::create(dataDir_);
  buildDaos();
  setCurrentUser();
}

bool FolvanDatabase::reset() {
  if (objectBox_) objectBox_->close();
  Config& prefs = config();
  prefs.setAssetsVersion(-1);
  prefs.setFormVersion(-1);
  prefs.setWallpaperVersion(-1);
  prefs.setNightMode(false);
  prefs.sync();
  ObjectBox::removeAllData(dataDir_);
  init(true);
  return true;
}

objectstore::Store& FolvanDatabase::obxStore() const {
  if (!isOpen()) throw std::logic_error("no store is open");
  return objectBox_->store();
}

bool FolvanDatabase::isOpen() const { return objectBox_ && !objectBox_->isClosed(); }

Config& FolvanDatabase::config() const {
  if (!config_) throw std::logic_error("the preferences are read before init");
  return *config_;
}

const std::optional<User>& FolvanDatabase::currentUser() const {
  if (!currentUserSet_) throw std::logic_error("the current user is read before init");
  return currentUser_;
}

void FolvanDatabase::setCurrentUser() {
  if (!userDao_) throw std::logic_error("the current user is set before init");
  currentUser_ = userDao_->getCurrentUser();
  currentUserSet_ = true;
}

template <class T>
void FolvanDatabase::add() {
  if constexpr (std::is_base_of_v<CollectionDao, T>) {
    daos_.push_back({typeid(T), std::make_unique<T>(*this, *userDao_)});
  } else {
    daos_.push_back({typeid(T), std::make_unique<T>(*this)});
  }
}

void FolvanDatabase::buildDaos() {
  daos_.clear();
  userDao_ = nullptr;
  // Fails here, before any DAO exists, when no store is open.
  obxStore();
  add<UserDao>();
  userDao_ = static_cast<UserDao*>(daos_.back().dao.get());
  setCurrentUser();

  // The other DAOs, in this order; each DAO class is one line here, guarded so that
  // the classes not written yet are left out. A DAO of records of an account (a
  // CollectionDao) receives the UserDao above, any other DAO the database alone.
  add<ContactDao>();
  add<DistrictDao>();
  add<FileDao>();
  add<FileNoteDao>();
  add<HashtagDao>();
  add<FormDao>();
  add<NoteDao>();
  add<FolvanDao>();
  add<ShelvesDao>();
  add<SettingsDao>();
  add<CityDao>();
  add<TaskDao>();
  add<WallpapersDao>();
  add<FolvanPositionDao>();
}

BaseDao& FolvanDatabase::daoOfType(const std::type_info& type) const {
  for (const auto& entry : daos_) {
    if (entry.type == std::type_index(type)) return *entry.dao;
  }
  throw std::logic_error(std::string("this database holds no DAO of class ") + type.name());
}

}  // namespace localdb
