// A file's context menu: the entries each user gets for each file and page (over real records in
// a store on a temporary directory), and what each entry does when chosen on an item hosted by a
// test window over a signed-in world of the server double, down to the double's request log.
// The shots of the menus, their confirmation sheets and the hashtag dialog go to
// <build>/application/widget-shots/.

#include <QDate>
#include <QDesktopServices>
#include <QLabel>
#include <QRegularExpression>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

#include "api/models/channel.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/file/create/file_open_model.h"
#include "app/file/list/channel_entry.h"
#include "app/file/list/state/file_list_bloc.h"
#include "app/file/list/widget/file_item_context.h"
#include "app/file/list/widget/file_item_normal.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "platform/deployment.h"
#include "repository/file_repository.h"
#include "repository/folvan_model.h"
#include "repository/hashtag_repository.h"
#include "repository/initial_repository.h"
#include "testsupport/paths.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

using app::FileItemContext;
using app::FileItemNormal;
using app::FileItemOverlay;
using app::FileListPageType;
using app::FileListState;
using app::FileListStatus;
using app::FileMenuPage;
using repotest::Json;

// Records the addresses handed to the system's URL opener.
class PreviewOpener : public QObject {
  Q_OBJECT

 public:
  // Holds each address in the order it was opened, as text, so a test can compare the whole list
  // and an extra or repeated opening shows up as a mismatch.
  QStringList opened;

 public slots:
  // QDesktopServices finds this slot by its name, "open", given as a string in the fixture's
  // SetUp. It has to stay a slot that takes one QUrl: after a rename the code would still compile,
  // but the addresses would no longer arrive here.
  void open(const QUrl& url) { opened << url.toString(); }
};

namespace {

// An entry without a key becomes an empty string instead of being skipped. This keeps index i of
// the result equal to entry i of the menu, and the clicks further down rely on that when they pass
// such an index to entryRect().
QStringList keysOf(const QList<app::MenuModel>& entries) {
  QStringList keys;
  for (const auto& e : entries) keys << e.value.value_or(QString());
  return keys;
}

// Keeps the menu's order, so a test can look at the title next to the one it found.
QStringList titlesOf(const QList<app::MenuModel>& entries) {
  QStringList titles;
  for (const auto& e : entries) titles << e.title;
  return titles;
}

// --- which entries: users and files in a store, no server ---

class FileMenuEntries : public ::testing::Test {
 protected:
  // The manager is saved first because the vice-manager and the agent take the manager's local id
  // as their parent. The user helper writes through the store, so the database is opened and
  // initialised before it is called.
  void SetUp() override {
    db = std::make_unique<localdb::FolvanDatabase>(dir.path());
    db->init();
    manager = user("acc-1", localdb::UserType::user);
    vice = user("vice-1", localdb::UserType::agent, localdb::AgentType::viceManager, manager.id);
    agent = user("agent-1", localdb::UserType::agent, localdb::AgentType::agent, manager.id);
    other = user("acc-2", localdb::UserType::user);
    signInAs(manager);
  }

  localdb::UserDao& users() { return db->getDao<localdb::UserDao>(); }

  // Saves the user and returns the object that went through the save. The callers rely on its id:
  // SetUp passes manager.id on as a parent, and signInAs compares ids. A parent of 0 means none
  // and leaves the relation unset.
  localdb::User user(const std::string& id, localdb::UserType type,
                     std::optional<localdb::AgentType> agentType = std::nullopt, std::int64_t parent = 0) {
    localdb::User u;
    u.serverId = id;
    u.userType = type;
    u.agentType = agentType;
    u.access = 0;  // no rights beyond the role's own
    if (parent) u.parent.setTargetId(parent);
    users().save(u);
    return u;
  }

  // Rewrites the flags of every stored user, so just the one whose id matches is current and
  // logged in. The flags are stored before setCurrentUser() is called, because the database picks
  // up its current user there. The fixture's own copy passed as `who` keeps its old flags.
  void signInAs(const localdb::User& who) {
    auto box = db->obxStore().box<localdb::User>();
    for (auto& stored : box.getAll()) {
      stored.current = stored.id == who.id;
      stored.loggedIn = stored.current;
      box.put(stored);
    }
    db->setCurrentUser();
  }

  // Dereferences the database's current user, so signInAs has to come first. Each call builds a
  // new model, which lets a test change the user halfway and simply ask again.
  localdb::UserModel signedIn() { return localdb::UserModel(*db->currentUser(), users()); }

  // The defaults describe an unpinned, unpublished offer owned by the manager's account, so a case
  // names just what differs. Designated initialisers must follow the declaration order here;
  // moving a field can break the cases that set several.
  struct Record {
    std::int64_t trade = 1;
    std::string owner = "acc-1";
    std::string agent;  // the registering agent's server id
    bool binned = false;
    bool pinned = false;  // by the agency account
    int ad = 0;           // 1: published on the channel
    bool draft = false;
  };
  // Builds the record in the server's JSON shape and saves it through FileDbApi, so the fields
  // pass through the same parsing as a download. The serial is raised first and then reused: the
  // first file gets the id "f1" and the automatic code 501, the second "f2" and 502, and so no
  // call overwrites an earlier file.
  localdb::FileModel file(const Record& r) {
    Json record{{"_id", "f" + std::to_string(++serial)},
                {"type", 50},
                {"trade_ref", r.trade},
                {"label", 0},
                {"user_ref", r.owner},
                {"agent_ref", r.agent.empty() ? Json(nullptr) : Json(r.agent)},
                {"code", {{"auto", 500 + serial}, {"manual", nullptr}}},
                {"status", {{"pin", r.pinned}, {"delete", r.binned}, {"is_private", false}, {"ad", r.ad}}},
                {"dates", {{"register", 1'700'000'000'000}, {"create", 1'700'000'000'000}}}};
    localdb::File stored = localdb::FileDbApi(*db).saveFile(record);
    // Set after the save and on the returned copy alone; the stored record is not written again.
    stored.draft = r.draft;
    return localdb::FileModel(std::make_shared<localdb::File>(stored));
  }

  // Declared before the database on purpose: members are destroyed in reverse order, so the store
  // is closed before its directory is removed.
  testsupport::TempDir dir;
  std::unique_ptr<localdb::FolvanDatabase> db;
  localdb::User manager, vice, agent, other;
  int serial = 0;
};

TEST_F(FileMenuEntries, EachUserGetsTheEntriesTheFileAndThePageAllow) {
  // The five flags are positional. Read against the expected menus below, the first brings
  // "select", the second "archive_date", the third is the bin mode, the fourth the channel page
  // and the fifth a match page. The bin sets both the first and the third, so its menu starts with
  // "select".
  const FileMenuPage binder{true, false, false, false, false};
  const FileMenuPage filtered{false, false, false, false, false};
  const FileMenuPage rentDue{false, true, false, false, false};
  const FileMenuPage channel{false, false, false, true, false};
  const FileMenuPage match{false, false, false, false, true};
  const FileMenuPage bin{true, false, true, false, false};
  struct Case {
    const char* what;
    // Points to one of the fixture's users, whose id signInAs looks up in the store.
    const localdb::User* as;
    Record record;
    FileMenuPage page;
    QStringList keys;
  };
  // Two cases share this list: the manager and the vice-manager get the same entries on a binder
  // page. The order counts, since whole lists are compared.
  const QStringList managerOffer{"select", "copy", "pin", "edit", "delete", "archive", "hashtag",
                                 "match", "send", "file_log", "share_to_public"};
  // Each row is best read as a difference from managerOffer. Trade 6 on a filtered page loses
  // "select" and "share_to_public"; trades 10 and 14 also lose "match" and "send", and
  // "archive_date" comes in only with the rent-due flag. The agent's two rows differ only in the
  // record's agent: with "agent-1" the menu gains "edit", "delete", "archive", "hashtag" and
  // "share_to_public", but still has neither "send" nor "file_log".
  const Case cases[] = {
      {"another agency's file: nothing", &manager, {.owner = "acc-2"}, binder, {}},
      {"the manager on a binder page", &manager, {}, binder, managerOffer},
      {"a request: no public ad", &manager, {.trade = 6}, filtered,
       {"copy", "pin", "edit", "delete", "archive", "hashtag", "match", "send", "file_log"}},
      {"a published offer on the channel page", &manager, {.ad = 1}, channel,
       {"pin", "edit", "archive", "remove_public_ad", "file_preview"}},
      {"an archived file on the rent-due list", &manager, {.trade = 10}, rentDue,
       {"copy", "pin", "edit", "delete", "archive", "archive_date", "hashtag", "file_log"}},
      {"an archived file elsewhere", &manager, {.trade = 10}, filtered,
       {"copy", "pin", "edit", "delete", "archive", "hashtag", "file_log"}},
      {"an archived request: no related files either", &manager, {.trade = 14}, filtered,
       {"copy", "pin", "edit", "delete", "archive", "hashtag", "file_log"}},
      {"a match page: no related files", &manager, {}, match,
       {"copy", "pin", "edit", "delete", "archive", "hashtag", "send", "file_log", "share_to_public"}},
      {"the bin, in bin mode, for the manager", &manager, {.binned = true}, bin,
       {"select", "deleteForever", "restore", "deleteEmpty", "file_log"}},
      {"a binned file outside bin mode", &manager, {.binned = true}, filtered, {"deleteForever", "restore", "file_log"}},
      {"the bin for a vice-manager: no history", &vice, {.binned = true}, bin,
       {"select", "deleteForever", "restore", "deleteEmpty"}},
      {"a binned file for an agent outside bin mode: nothing", &agent, {.binned = true}, filtered, {}},
      {"a binned file for an agent in bin mode", &agent, {.binned = true}, bin, {"select", "deleteEmpty"}},
      {"a vice-manager is manager level", &vice, {}, binder, managerOffer},
      {"an agent without rights, someone else's file", &agent, {}, filtered, {"copy", "pin", "match"}},
      {"an agent without rights, his own file", &agent, {.agent = "agent-1"}, filtered,
       {"copy", "pin", "edit", "delete", "archive", "hashtag", "match", "share_to_public"}},
  };
  // The user is switched before the entries are prepared, because signedIn() reads whoever is
  // current at that moment. EXPECT instead of ASSERT lets the remaining rows run after a mismatch,
  // and c.what names the row.
  for (const Case& c : cases) {
    signInAs(*c.as);
    const auto entries = app::prepareContextItems(c.page, file(c.record), signedIn());
    EXPECT_EQ(keysOf(entries), c.keys) << c.what;
  }
}

TEST_F(FileMenuEntries, TitlesFollowTheFilesState) {
  const FileMenuPage filtered{false, false, false, false, false};
  const FileMenuPage channel{false, false, false, true, false};
  const FileMenuPage rentDue{false, true, false, false, false};
  // Saves a new file on each call and asks as the user signed in at that moment, which is why the
  // last check can reuse it after switching to the agent.
  const auto titles = [&](const Record& r, const FileMenuPage& page) {
    return titlesOf(app::prepareContextItems(page, file(r), signedIn()));
  };
  EXPECT_EQ(titles({.ad = 1}, channel),
            (QStringList{"سنجاق", "ویرایش", "بایگانی", "حذف از کانال", "پیش نمایش"}));
  // Pinned by the agency account, which is the manager signed in.
  EXPECT_TRUE(titles({.pinned = true}, filtered).contains(QStringLiteral("برداشتن سنجاق")));
  // The same "match" entry is titled from the file's side: trade 5 is offered related files, while
  // the default trade 1 is offered related applicants.
  EXPECT_TRUE(titles({.trade = 5}, filtered).contains(QStringLiteral("فایل های مرتبط")));
  EXPECT_TRUE(titles({}, filtered).contains(QStringLiteral("متقاضیان مرتبط")));
  EXPECT_TRUE(titles({}, filtered).contains(QStringLiteral("آگهی عمومی")));
  // For an archived file the "archive" entry turns into the way back to the main folvan, and the
  // "archive_date" entry right after it carries the plain archive title. Checking the neighbour
  // tells the two apart, since the archive title alone could belong to either.
  const QStringList archived = titles({.trade = 9}, rentDue);
  const auto at = archived.indexOf(QStringLiteral("انتقال به فولوان اصلی"));
  // Without a hit indexOf gives -1, and the next check would then compare the first title of the
  // menu, so the test stops here.
  ASSERT_GE(at, 0);
  EXPECT_EQ(archived.value(at + 1), QStringLiteral("بایگانی"));
  // The empty-the-bin title ends with a blank, as it is shown.
  EXPECT_TRUE(titlesOf(app::prepareContextItems({false, false, true, false, false}, file({.binned = true}), signedIn()))
                  .contains(QStringLiteral("خالی کردن سطل ")));
  // The agent is not the one who pinned it.
  signInAs(agent);
  // On a QStringList contains() compares whole elements, so the longer "take the pin off" title,
  // which ends with the same word, does not satisfy this check.
  EXPECT_TRUE(titles({.pinned = true}, filtered).contains(QStringLiteral("سنجاق")));
}

// --- what the entries do: items over a signed-in world ---

const std::string kBinder = "5e0000000000000000003001";

// Runs menu choices through a real list bloc and the repositories against the server double. A
// test puts a card in the window, opens its menu by mouse, and then checks the request log, the
// pushed pages, the toasts or the bloc's state. The bloc is shared by all cards of a test, while
// each card can be given its own altered copy of the page state.
class FileMenuWorld : public mainshelves::SignedInScreen {
 protected:
  // The order matters: the files and hashtags are stored first, then the bloc opens the binder
  // from the store, and the request log is cleared last so that a test sees only what its own
  // actions send. A fatal failure in the base SetUp ends this one too, because the lines below
  // need the signed-in app.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::FColors::setColors();
    // Both flags are static and outlive the test, so TearDown turns them on again. With them off,
    // a test can check that the menu is gone in the line right after a click.
    FileItemOverlay::animate = false;
    app::ModalRoute::animate = false;
    // Remembered before it is replaced, because the assets root is global as well and TearDown
    // puts it back.
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    for (const char* scheme : {"http", "https"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opener, "open");
    // The agency's files and hashtags as the download keeps them, and a page of its binder of
    // sales apartments.
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(db().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    // Kept as JSON so that ofTrade() can search all downloaded files, not just those on the
    // binder's page.
    records = repotest::toJson(reply.json()).at("data");
    for (const Json& record : records) localdb::FileDbApi(db()).saveFile(record);
    ASSERT_TRUE(repotest::await(app->initialRepository().getHashtags(1)).succeeded());
    const auto folvan = localdb::FolvanDbApi(db()).findByServerId(kBinder);
    ASSERT_TRUE(folvan);
    bloc = app::makeBloc<app::FileListBloc>(*app);
    // The page is opened from the JSON text of an open model, the same form in which the "match"
    // test finds it in the address of a pushed page.
    bloc->add(app::FileListInitialEvent{
        app::FileListOpenModel::fromFolvan(repository::FolvanModel(*folvan, db())).toJsonText()});
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == FileListStatus::normal; }));
    // Tests use shown(0) and shown(1) without checking the size themselves; a world with fewer
    // files stops here with a clear failure.
    ASSERT_GE(bloc->state().files.size(), 2u);
    clearRequests();
  }
  // Undoes the global hooks first, then takes the objects down from the outside in: cards before
  // the bloc they point to, open routes before the bloc, and the bloc before the app in the base
  // class. resetDefaults() also drops lambdas that refer to locals of the finished test.
  void TearDown() override {
    app::channel_entry::resetDefaults();
    app::pageResultCallback() = nullptr;
    for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    app::UtilityLookups::setAssetsRoot(assets);
    items.clear();
    while (app::ModalRoute* route = app::ModalRoute::top()) route->pop();
    FileItemOverlay::animate = true;
    app::ModalRoute::animate = true;
    // A QPointer turns null when its object is really destroyed. Releasing the owning pointer is
    // not taken as proof of that, so the wait makes sure the bloc is gone before the base class
    // removes what it works with.
    QPointer<app::FileListBloc> gone = bloc.get();
    bloc.reset();
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  std::string me() const { return db().currentUser()->serverId.value_or(""); }

  // The page's state now, optionally changed.
  std::shared_ptr<FileListState> page(const std::function<void(FileListState&)>& change = {}) const {
    // Copies the bloc's state, so a change affects only the card that receives it. A test can show
    // a card in bin mode, for instance, while the bloc itself stays in its normal status.
    auto state = std::make_shared<FileListState>(bloc->state());
    if (change) change(*state);
    return state;
  }
  // Reads the bloc's state at the time of the call. After an action the same index can give a
  // newer copy or another file, so tests that need a fixed file keep the returned model.
  localdb::FileModel shown(int index) const { return bloc->state().files.at(index); }
  // A stored file of the world by its trade.
  localdb::FileModel ofTrade(std::int64_t trade) const {
    // Takes the first downloaded record of that trade which is also in the store and moves on when
    // the lookup fails. With no match at all the test is marked as failed, but shown(0) is
    // returned so that the caller still has a valid model to go on with.
    for (const Json& record : records)
      if (record.value("trade_ref", 0) == trade)
        if (auto found = app->fileRepository().findByServerId(record.at("_id").get<std::string>())) return *found;
    ADD_FAILURE() << "no file of trade " << trade;
    return shown(0);
  }

  // The fixture owns the card: the returned pointer is good until items.clear(). Without a state
  // the card gets a copy of the page as it is now, taken at this call and not updated later.
  FileItemNormal* card(const localdb::FileModel& model, int index = 0, std::shared_ptr<FileListState> state = {}) {
    auto* made = new FileItemNormal(*app, bloc.get(), state ? state : page(), model, index, router);
    made->setGeometry(QRect(QPoint(500, 120), QSize(230, FileItemNormal::kHeight)));
    made->show();
    items.emplace_back(made);
    return made;
  }

  // Returns null when the right click opened no menu, as happens for a draft or another agency's
  // file. The click position lies inside the card and is relative to it.
  FileItemOverlay* openMenu(app::FileWidget* item) {
    QTest::mouseClick(item, Qt::RightButton, {}, QPoint(100, 60));
    return FileItemOverlay::shownIn(window.get());
  }
  // Closes the menu again, so it can be called ahead of choose(). An empty list stands for no menu
  // as well as for a menu without entries.
  QStringList menuKeys(app::FileWidget* item) {
    FileItemOverlay* overlay = openMenu(item);
    if (!overlay) return {};
    const QStringList keys = keysOf(overlay->entries());
    overlay->dismiss();
    return keys;
  }
  // Right click, then the entry with that key; false when the menu has none.
  bool choose(app::FileWidget* item, const QString& key) {
    // The position in the key list is used as the entry's index for its rectangle. True means that
    // the entry was found and clicked, not that its action succeeded; callers check the effect
    // themselves. When the key is missing the menu is dismissed, so it does not stay open over the
    // next step.
    FileItemOverlay* overlay = openMenu(item);
    if (!overlay) return false;
    const int at = int(keysOf(overlay->entries()).indexOf(key));
    if (at < 0) {
      overlay->dismiss();
      return false;
    }
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->entryRect(at).center().toPoint());
    return true;
  }

  template <class T = QWidget>
  T* part(const char* name) const {
    // Several widgets can carry the same name, such as those of a closed sheet and its successor,
    // so hidden ones are passed over. Null means that nothing visible has the name, and this is
    // what the waits in the tests poll for.
    for (T* w : window->findChildren<T*>(QString::fromLatin1(name)))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Waits for the button to appear, so it can directly follow the click that opens a dialog. False
  // means it never became visible within the limit, which lets the caller's ASSERT stop the test.
  bool press(const char* name) {
    if (!repotest::waitFor([&] { return part(name) != nullptr; }, 5000)) return false;
    QWidget* button = part(name);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
  }
  // Joins the texts of all labels on the visible sheet, so a test can look for the title and the
  // message without knowing which label holds them. It is empty when no sheet is shown.
  QString sheetText() const {
    QStringList texts;
    if (auto* sheet = part(app::ConfirmBottomSheet::sheetName))
      for (auto* label : sheet->findChildren<QLabel*>()) texts << label->text();
    return texts.join(QLatin1Char('|'));
  }
  // Waits for `count` requests of the path in the double's log.
  std::vector<Json> sent(const QString& path, std::size_t count = 1) const {
    // Returns what the log holds when the wait ends, even if that is fewer than asked for, so
    // callers check the size. The wait ends at `count` or more, and an extra request already
    // logged by then is returned too.
    std::vector<Json> log;
    repotest::waitFor([&] { return (log = requests(path)).size() >= count; });
    return log;
  }
  // The pages receive their argument as JSON inside the query string. Full decoding is needed to
  // turn the percent-encoded characters back into text that a JSON parser accepts.
  static QString param(const QString& location, const char* key) {
    return QUrlQuery(QUrl(location).query()).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
  }

  app::BlocPtr<app::FileListBloc> bloc;
  Json records;  // the world's files as downloaded
  // Destroying a card early is part of some tests, so ownership sits here and not with the
  // individual test.
  std::vector<std::unique_ptr<QWidget>> items;
  // Must outlive its registration as the URL handler; TearDown unregisters it while the fixture
  // still exists.
  PreviewOpener opener;
  QString assets;
};

TEST_F(FileMenuWorld, PinGoesToTheServerAndTheNextMenuOffersToTakeItOff) {
  const localdb::FileModel file = shown(1);
  const std::string id = *file.file()->serverId;
  // The entry toggles the pin, so the first request only means "put it on" if the file starts
  // without one for this account.
  ASSERT_FALSE(file.isPinned(me()));
  FileItemNormal* item = card(file, 1);
  ASSERT_TRUE(choose(item, QStringLiteral("pin")));
  EXPECT_FALSE(FileItemOverlay::shownIn(window.get()));
  const auto log = sent(QStringLiteral("property/pin"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("method"), "PUT");
  // The address takes a list of ids even for a single file. The direction is carried by "type":
  // true here, false for the second request below.
  EXPECT_EQ(log[0].at("body").at("property_ids"), Json::array({id}));
  EXPECT_EQ(log[0].at("body").at("type"), true);
  // The pin is checked in the bloc's state, not on the card: the card keeps the model it was given
  // until setInputs() hands it the new one.
  ASSERT_TRUE(repotest::waitFor([&] { return shown(1).isPinned(me()); }));

  // The item shown again with the pinned copy: its menu now takes the pin off.
  item->setInputs(page(), shown(1), 1);
  FileItemOverlay* overlay = openMenu(item);
  ASSERT_TRUE(overlay);
  // The key stays "pin" in both states; only the title and the icon tell which way the next click
  // goes.
  const int at = int(keysOf(overlay->entries()).indexOf(QStringLiteral("pin")));
  ASSERT_GE(at, 0);
  EXPECT_EQ(overlay->entries()[at].title, QStringLiteral("برداشتن سنجاق"));
  EXPECT_EQ(overlay->entries()[at].icon, QStringLiteral("pin-off"));
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->entryRect(at).center().toPoint());
  // The log was not cleared in between, so the wait is for two requests and the new one is at
  // index 1.
  const auto second = sent(QStringLiteral("property/pin"), 2);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].at("body").at("type"), false);
}

TEST_F(FileMenuWorld, ConfirmedActionsReachTheServerAndCancelledOnesDoNot) {
  // "deleteEmpty" is only offered in bin mode, so the cards of binned files get a page state with
  // that status.
  const auto inBin = [](FileListState& s) { s.status = FileListStatus::binMode; };
  struct Case {
    const char* key;
    bool binned;
    // The message pairs each entry with its own sheet, so a sheet opened for the wrong action is
    // noticed before anything is confirmed.
    QString message;
    QString path;  // followed by the file's server id when it ends with "/"
    Json body;     // the keys of the body that must hold these values
  };
  const Case cases[] = {
      {"copy", false, QStringLiteral("در صورت ادامه فایل مورد نظر کپی خواهد شد."),
       QStringLiteral("property/copy/"), Json::object()},
      {"delete", false, QStringLiteral("فایل حذف شده به سطل آشغال منتقل خواهد شد!"), QStringLiteral("property/delete"),
       {{"type", true}}},
      {"restore", true, QStringLiteral("بعد از بازگردانی ،فایل به فولوان اصلی منتقل می شود!"),
       QStringLiteral("property/delete"), {{"type", false}}},
      {"deleteForever", true, QStringLiteral("بعد از حذف فایل قادر به بازگردانی آن نخواهید بود!"),
       QStringLiteral("property/die"), {{"type", true}}},
      {"deleteEmpty", true,
       QStringLiteral("بعد از خالی کردن سطل آشغال قادر به بازگردانی فایلهای حذف شده نخواهید بود!"),
       QStringLiteral("property/clean"), Json::object()},
  };
  // Every case acts on the same file: the page drops it once it is binned.
  const localdb::FileModel file = shown(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    localdb::FileModel model = file;
    if (c.binned) {
      // The flag is set on a copy of the file. The store and the bloc's page still hold the
      // unbinned one, and all five rows can start from the same record.
      auto binned = std::make_shared<localdb::File>(*model.file());
      binned->recycleBin = true;
      model = localdb::FileModel(binned);
    }
    FileItemNormal* item = card(model, 0, c.binned ? page(inBin) : page());
    // Cancelled first: nothing leaves.
    ASSERT_TRUE(choose(item, QString::fromLatin1(c.key)));
    ASSERT_TRUE(repotest::waitFor([&] { return part(app::ConfirmBottomSheet::sheetName) != nullptr; }));
    EXPECT_TRUE(sheetText().contains(c.message)) << sheetText().toStdString();
    EXPECT_TRUE(sheetText().contains(QStringLiteral("آیا مطمئن هستید؟")));
    ASSERT_TRUE(press(app::ConfirmBottomSheet::cancelName));
    // The sheet has to be gone before the menu is opened a second time; otherwise the next wait
    // could find the cancelled sheet.
    ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() == nullptr; }));
    ASSERT_TRUE(choose(item, QString::fromLatin1(c.key)));
    ASSERT_TRUE(press(app::ConfirmBottomSheet::confirmName));
    // A path ending in a slash gets the file's server id appended, as for "property/copy/"; the
    // others, such as "property/delete", carry their target in the body and are used as they
    // stand.
    const QString path = c.path.endsWith(QLatin1Char('/')) ? c.path + QString::fromStdString(*model.file()->serverId) : c.path;
    const auto log = sent(path);
    // The log is not cleared between cancelling and confirming, so exactly one request also shows
    // that the cancelled round had sent nothing.
    ASSERT_EQ(log.size(), 1u) << path.toStdString();
    // Compares only the listed keys, so further fields in the body do not matter. For an empty
    // object the loop does not run and the request alone counts.
    for (const auto& [key, value] : c.body.items()) EXPECT_EQ(log[0].at("body").at(key), value) << key;
    items.clear();
    // The handlers must have finished before the log is cleared. A request still on its way would
    // otherwise be counted in the next row.
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; }));
    clearRequests();
  }
}

TEST_F(FileMenuWorld, ArchivingAsksForTheDateAndSendsTheOtherTrade) {
  // Local midnight of the current day in milliseconds, as text. It is compared with the dumped
  // JSON value, so the body must hold a plain number: a string would be dumped with quotes and not
  // match.
  const std::string today = std::to_string(QDate::currentDate().startOfDay().toMSecsSinceEpoch());
  struct Case {
    const char* what;
    std::int64_t trade;
    QString title;
    std::int64_t sentTrade;
  };
  // The two rows mirror each other: trade 2 is sent as 10, and 10 is sent as 2. The request
  // carries the trade the file will have, not the one it has now.
  const Case cases[] = {
      {"a rent offer goes to the archive", 2, QStringLiteral("آیا مطمئن هستید؟"), 10},
      {"an archived rent offer comes back", 10, QStringLiteral("انتقال به فولوان اصلی"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both rows use the same trade 2 file and change the trade on a copy, so the archived case
    // does not need a matching record on the page.
    auto copy = std::make_shared<localdb::File>(*ofTrade(2).file());
    copy->tradeType = c.trade;
    FileItemNormal* item = card(localdb::FileModel(copy));
    ASSERT_TRUE(choose(item, QStringLiteral("archive")));
    ASSERT_TRUE(repotest::waitFor([&] { return part(app::ConfirmBottomSheet::sheetName) != nullptr; }));
    EXPECT_TRUE(sheetText().contains(c.title));
    ASSERT_TRUE(press(app::ConfirmBottomSheet::confirmName));
    // Closing the picker sends nothing.
    ASSERT_TRUE(repotest::waitFor([&] { return part(app::FDatePicker::submitName) != nullptr; }));
    // Confirming the sheet only leads on to the date picker. Leaving the picker with "back" ends
    // the whole action, so the log must still be empty at that point.
    app::ModalRoute::top()->pop(app::ModalRoute::Ending::back);
    ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() == nullptr; }));
    EXPECT_TRUE(requests(QStringLiteral("property/archive")).empty());

    ASSERT_TRUE(choose(item, QStringLiteral("archive")));
    ASSERT_TRUE(press(app::ConfirmBottomSheet::confirmName));
    ASSERT_TRUE(press(app::FDatePicker::todayName));
    ASSERT_TRUE(press(app::FDatePicker::submitName));
    const auto log = sent(QStringLiteral("property/archive"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].at("body").at("trade_type"), c.sentTrade);
    EXPECT_EQ(log[0].at("body").at("date").dump(), today);
    items.clear();
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; }));
    clearRequests();
  }

  // The archive date of the rent-due list: the register date, from its own picker.
  auto archived = std::make_shared<localdb::File>(*ofTrade(2).file());
  archived->tradeType = 10;
  // canSetArchiveDate is what puts "archive_date" in the menu. This entry goes straight to the
  // picker without a confirmation sheet, so the first press below is already the picker's today
  // button.
  FileItemNormal* item = card(localdb::FileModel(archived), 0, page([](FileListState& s) { s.canSetArchiveDate = true; }));
  ASSERT_TRUE(choose(item, QStringLiteral("archive_date")));
  ASSERT_TRUE(press(app::FDatePicker::todayName));
  ASSERT_TRUE(press(app::FDatePicker::submitName));
  EXPECT_EQ(sent(QStringLiteral("property/due_date")).size(), 1u);
}

TEST_F(FileMenuWorld, HashtagsAndLabels) {
  const localdb::FileModel file = shown(0);
  const std::string id = *file.file()->serverId;
  FileItemNormal* item = card(file);
  ASSERT_TRUE(choose(item, QStringLiteral("hashtag")));
  ASSERT_TRUE(repotest::waitFor([&] { return part(app::CheckListDialog::submitName) != nullptr; }));
  // One row per stored hashtag.
  EXPECT_EQ(window->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^checkListRow_\\d+$"))).size(),
            qsizetype(app->hashtagRepository().getHashtags().size()));
  // The event log keeps counting from the start of the fixture, so the test compares with the
  // count taken here instead of expecting a fixed number.
  const int before = log->count("FileListHashtagEvent");
  ASSERT_TRUE(press(app::CheckListDialog::submitName));
  // Submitted unchanged, it still goes out, with nothing added or removed.
  const auto tagged = sent(QString::fromStdString("property/property_hashtag/" + id));
  ASSERT_EQ(tagged.size(), 1u);
  EXPECT_EQ(log->count("FileListHashtagEvent"), before + 1);
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; }, 15000));

  // The file's own label sends nothing; another goes out; a key without a number is label 0.
  auto labelled3 = std::make_shared<localdb::File>(*file.file());
  // Changed on a copy and handed to the card alone, to give the file a known label: circle 3 is
  // then its own and circle 6 a different one.
  labelled3->label = 3;
  item->setInputs(page(), localdb::FileModel(labelled3), 0);
  FileItemOverlay* overlay = openMenu(item);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->label(), 3);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->labelCircleRect(3).center().toPoint());
  EXPECT_FALSE(FileItemOverlay::shownIn(window.get()));
  overlay = openMenu(item);
  ASSERT_TRUE(overlay);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->labelCircleRect(6).center().toPoint());
  // Used only for its wait. The log is read again once the handlers are idle, so that a request
  // wrongly sent for the file's own label would be counted as well.
  sent(QStringLiteral("property/label"));
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; }));
  auto labelled = requests(QStringLiteral("property/label"));
  ASSERT_EQ(labelled.size(), 1u) << "the own label sent nothing, the other one went out";
  EXPECT_EQ(labelled[0].at("body").at("type"), 6);
  EXPECT_EQ(labelled[0].at("body").at("property_id"), id);
  clearRequests();
  // No menu entry has this key, so the action is called directly. The text after "label_" is not a
  // number, and the request must then carry label 0.
  FileItemContext(*item).operate(QStringLiteral("label_x"));
  labelled = sent(QStringLiteral("property/label"));
  ASSERT_EQ(labelled.size(), 1u);
  EXPECT_EQ(labelled[0].at("body").at("type"), 0);
}

TEST_F(FileMenuWorld, EditRelatedHistoryAndTheirPages) {
  const localdb::FileModel offer = shown(0);
  FileItemNormal* item = card(offer);
  struct Case {
    std::int64_t trade;
    app::FilePageType page;
  };
  // Trades 1 and 12 open the file editor, 5 and 13 the request editor. The action is run directly
  // on a card with a changed copy, so one file of the page serves all four.
  for (const Case& c : {Case{1, app::FilePageType::fileEdit}, Case{12, app::FilePageType::fileEdit},
                        Case{5, app::FilePageType::requestEdit}, Case{13, app::FilePageType::requestEdit}}) {
    auto copy = std::make_shared<localdb::File>(*offer.file());
    copy->tradeType = c.trade;
    FileItemContext(*card(localdb::FileModel(copy))).operate(QStringLiteral("edit"));
    ASSERT_FALSE(pushed().isEmpty());
    ASSERT_TRUE(pushed().last().contains(QStringLiteral("/file?"))) << pushed().last().toStdString();
    const auto open = app::FileOpenModel::fromJson(param(pushed().last(), "query"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->pageType, c.page) << c.trade;
    // The editor is given the local id, whereas the history page further down is given the server
    // id. The two are not interchangeable.
    EXPECT_EQ(open->fileId, offer.file()->id);
    // Closed without saving, the list still reads the file again.
    const int refreshes = log->count("FileListRefreshItemEvent");
    router->pop();
    EXPECT_EQ(log->count("FileListRefreshItemEvent"), refreshes + 1);
  }

  ASSERT_TRUE(choose(item, QStringLiteral("match")));
  ASSERT_TRUE(pushed().last().contains(QStringLiteral("file_list")));
  const auto related = app::FileListOpenModel::fromJsonText(param(pushed().last(), "query"));
  ASSERT_TRUE(related);
  EXPECT_EQ(related->matchFileId, offer.file()->id);
  EXPECT_EQ(related->pageTitle, "فایل های مرتبط");
  EXPECT_TRUE(related->removeWhenDelete);
  EXPECT_EQ(related->pageType(), FileListPageType::match);
  router->pop();

  ASSERT_TRUE(choose(item, QStringLiteral("file_log")));
  ASSERT_TRUE(pushed().last().contains(QStringLiteral("file_log")));
  EXPECT_EQ(Json::parse(param(pushed().last(), "query").toStdString()).at("file_id"), *offer.file()->serverId);
  router->pop();

  // On the channel page the editor asks what to edit; the advertisement goes to its wizard.
  int publicInfo = 0;
  // Takes the place of the real dialog and counts its calls. It checks the file it would be given,
  // but in this test it must not be reached, because the choice is closed without an answer.
  app::channel_entry::publicInfoDialog() = [&](QWidget*, const localdb::FileModel& f, const localdb::UserModel&) {
    EXPECT_EQ(f.file()->id, offer.file()->id);
    ++publicInfo;
  };
  FileItemNormal* onChannel = card(offer, 0, page([](FileListState& s) { s.pageType = FileListPageType::channel; }));
  // The pages pushed earlier in this test remain in the record, so an unchanged size is what shows
  // that nothing was opened.
  const int depth = int(pushed().size());
  ASSERT_TRUE(choose(onChannel, QStringLiteral("edit")));
  ASSERT_TRUE(repotest::waitFor([&] { return part("menuDialogRows") != nullptr; }));
  EXPECT_EQ(int(pushed().size()), depth) << "nothing opens before the choice";
  app::ModalRoute::top()->pop(app::ModalRoute::Ending::back);
  EXPECT_EQ(publicInfo, 0);
}

TEST_F(FileMenuWorld, SendToColleaguesTakesOnlyAListFromTheFriendsPage) {
  const localdb::FileModel file = shown(0);
  const std::string id = *file.file()->serverId;
  FileItemNormal* item = card(file);
  ASSERT_TRUE(choose(item, QStringLiteral("send")));
  ASSERT_TRUE(pushed().last().contains(QStringLiteral("friend")));
  EXPECT_EQ(Json::parse(param(pushed().last(), "query").toStdString()).at("file_id"), file.file()->id);
  // Opening the friends page fills a global slot, through which that page hands back its result.
  // The test plays the page's part by calling the slot itself.
  ASSERT_TRUE(app::pageResultCallback());
  // Anything but a list of texts is no answer; the page closing clears the slot.
  app::pageResultCallback()(QVariant(true));
  // A list is not enough: its elements must be texts, and the number 7 makes this one invalid. As
  // the slot is not used up by wrong answers, only the pop below clears it.
  app::pageResultCallback()(QVariantList{QVariant(7)});
  router->pop();
  EXPECT_FALSE(app::pageResultCallback()) << "cleared when the page closed without a result";
  EXPECT_EQ(log->count("FileListSendEvent"), 0);

  ASSERT_TRUE(choose(item, QStringLiteral("send")));
  const QStringList chosen{QString::fromStdString(repotest::kAgentAll)};
  app::pageResultCallback()(chosen);
  // The second identical answer must have no effect, which the event count of 1 below confirms.
  app::pageResultCallback()(chosen);  // taken once
  router->pop();
  EXPECT_FALSE(app::pageResultCallback());
  EXPECT_EQ(log->count("FileListSendEvent"), 1);
  // From here on `log` is the list of requests and hides the fixture's event log, so the event
  // count has to be checked before this line.
  const auto log = sent(QStringLiteral("property/send/"));
  ASSERT_EQ(log.size(), 1u);
  // Searches the dumped body for the two ids, so the check does not depend on which fields hold
  // them.
  EXPECT_NE(log[0].at("body").dump().find(id), std::string::npos);
  EXPECT_NE(log[0].at("body").dump().find(repotest::kAgentAll), std::string::npos);
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().contains(QStringLiteral("ToastStatus.message|ارسال فایل با موفقیت انجام شد."));
  })) << shownToasts().join(',').toStdString();
}

TEST_F(FileMenuWorld, PublishingNeedsTheChannelThenTheIdentityThenTheWizard) {
  const localdb::FileModel file = shown(0);
  FileItemNormal* item = card(file);
  // Removes the channel that the signed-in world may have, so the first attempt ends at the
  // missing channel with an error toast.
  app->setChannelModel(std::nullopt);
  ASSERT_TRUE(choose(item, QStringLiteral("share_to_public")));
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().contains(QStringLiteral("ToastStatus.error|اطلاعات کانال شما ناقص است."));
  })) << shownToasts().join(',').toStdString();

  api::ChannelModel channel;
  channel.serverId = "ch1";
  channel.link = "amlak-test";
  app->setChannelModel(channel);
  localdb::UserDao& users = db().getDao<localdb::UserDao>();
  localdb::User signedIn = *users.getCurrentUser();
  // Stored, not just changed in memory, because the flow reads the user from the database.
  // Unverified is the state in which the identity step has to come up.
  signedIn.identityVerified = false;
  users.save(signedIn);
  int checks = 0, wizards = 0;
  // Plays a successful verification: it saves the user as verified and then calls `done`, which
  // lets the publishing go on. Without that call the wizard would not be reached.
  app::channel_entry::identityVerificationDialog() = [&](QWidget*, const localdb::UserModel&, std::function<void()> done) {
    ++checks;
    localdb::User verified = *users.getCurrentUser();
    verified.identityVerified = true;
    users.save(verified);
    done();
  };
  app::channel_entry::sendToChannelDialog() = [&](QWidget*, const localdb::FileModel& f, const localdb::UserModel& u,
                                                  std::function<void()> done) {
    EXPECT_EQ(f.file()->id, file.file()->id);
    // Shows that the user is read again after the verification. A model kept from the start of the
    // action would still say unverified.
    EXPECT_TRUE(u.user.identityVerified.value_or(false));
    ++wizards;
    done();
  };
  // Kept only to compare addresses: when the list reads the file again, its state holds a new
  // object, even if the contents are equal.
  const auto* before = bloc->state().files[0].file().get();
  ASSERT_TRUE(choose(item, QStringLiteral("share_to_public")));
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(wizards, 1);
  // Published: the list reads the file again.
  EXPECT_TRUE(repotest::waitFor([&] { return bloc->state().files[0].file().get() != before; }));
  // Both dialogs were replaced by lambdas that send nothing, so the steps in between must not have
  // called the channel addresses on their own.
  EXPECT_TRUE(requests(QStringLiteral("channel/")).empty());

  // The preview opens the public page: the site, the channel's name, the automatic code.
  platform::Deployment deployment = platform::Deployment::current();
  // The deployment is global and the fixture does not restore it, so the test saves it and puts it
  // back right after the one call that needs the changed site.
  const platform::Deployment saved = deployment;
  deployment.publicSite = QUrl(QStringLiteral("https://site.test/"));
  platform::Deployment::setCurrent(deployment);
  FileItemContext(*item).operate(QStringLiteral("file_preview"));
  platform::Deployment::setCurrent(saved);
  EXPECT_EQ(opener.opened,
            QStringList{QStringLiteral("https://site.test/amlak-test/") + QString::fromStdString(file.getAutoFileCode())});
}

TEST_F(FileMenuWorld, TakingAFileOffTheChannelIsConfirmed) {
  auto published = std::make_shared<localdb::File>(*shown(0).file());
  published->adStatus = localdb::AdStatus::published;
  api::ChannelModel channel;
  channel.serverId = "ch1";
  app->setChannelModel(channel);
  // Being published is a property of the file, while the channel entries also depend on the page,
  // so both are set. Turning canMultiSelect off keeps "select" out of the expected menu.
  FileItemNormal* item = card(localdb::FileModel(published), 0, page([](FileListState& s) {
                                s.pageType = FileListPageType::channel;
                                s.canMultiSelect = false;
                              }));
  EXPECT_EQ(menuKeys(item), (QStringList{"pin", "edit", "archive", "remove_public_ad", "file_preview"}));
  ASSERT_TRUE(choose(item, QStringLiteral("remove_public_ad")));
  ASSERT_TRUE(repotest::waitFor([&] { return part(app::ConfirmBottomSheet::sheetName) != nullptr; }));
  EXPECT_TRUE(sheetText().contains(QStringLiteral("در صورت تایید فایل  از لیست کانال حذف خواهد شد.")));
  ASSERT_TRUE(press(app::ConfirmBottomSheet::confirmName));
  EXPECT_EQ(sent(QStringLiteral("channel/property_remove")).size(), 1u);
}

TEST_F(FileMenuWorld, ADraftAsksAtOnceAndGoesOnlyLocally) {
  auto draft = std::make_shared<localdb::File>();
  draft->tradeType = 1;
  draft->propertyType = 50;
  // The draft goes through the repository to get a local id and a stored record, whose removal can
  // then be checked.
  const auto stored = app->fileRepository().saveDraft(localdb::FileModel(draft));
  ASSERT_TRUE(stored);
  const localdb::FileModel saved = *stored;
  ASSERT_TRUE(saved.file()->draft);
  // The draft is put at the front of this card's copy of the page, matching the index 0 given to
  // the card. The bloc's own list does not contain it.
  auto state = page([&](FileListState& s) { s.files.pushFront(saved); });
  FileItemNormal* item = card(saved, 0, state);
  QTest::mouseClick(item, Qt::RightButton, {}, QPoint(100, 60));
  EXPECT_FALSE(FileItemOverlay::shownIn(window.get())) << "no menu: the question comes at once";
  ASSERT_TRUE(repotest::waitFor([&] { return part(app::ConfirmBottomSheet::sheetName) != nullptr; }));
  EXPECT_TRUE(sheetText().contains(QStringLiteral("بعد از حذف فایل قادر به بازگردانی آن نخواهید بود!")));
  ASSERT_TRUE(press(app::ConfirmBottomSheet::confirmName));
  EXPECT_TRUE(repotest::waitFor([&] { return !app->fileRepository().findByLocalId(saved.file()->id); }));
  // Waiting for idle handlers makes the empty log meaningful: a request that was still to come
  // would have been logged by then. The check covers all paths, not just one.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; }));
  EXPECT_TRUE(requests().empty());
}

TEST_F(FileMenuWorld, AChoiceAfterTheItemWentAwayIsRefused) {
  const localdb::FileModel first = shown(0);
  FileItemNormal* item = card(first);
  // Another agency's file has no menu at all.
  auto foreign = std::make_shared<localdb::File>(*first.file());
  // The copy's owner is replaced by an empty user without a server id, which cannot match the
  // signed-in agency.
  foreign->user.setTarget(localdb::User{});
  EXPECT_TRUE(menuKeys(card(localdb::FileModel(foreign))).isEmpty());
  EXPECT_FALSE(FileItemOverlay::shownIn(window.get()));

  // The item was given another file while its menu stood open.
  FileItemOverlay* overlay = openMenu(item);
  ASSERT_TRUE(overlay);
  const int at = int(keysOf(overlay->entries()).indexOf(QStringLiteral("pin")));
  // The menu was built for the first file, but the card now shows the second. The choice must not
  // be applied to either of them, so the user gets a toast asking to try again.
  item->setInputs(page(), shown(1), 1);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->entryRect(at).center().toPoint());
  EXPECT_TRUE(repotest::waitFor(
      [&] { return shownToasts().contains(QStringLiteral("ToastStatus.message|لطفا مجدد تلاش نمایید")); }));

  // The item was destroyed while the menu faded out with the choice.
  FileItemOverlay::animate = true;
  item->setInputs(page(), first, 0);
  overlay = openMenu(item);
  ASSERT_TRUE(overlay);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->entryRect(at).center().toPoint());
  ASSERT_TRUE(overlay->closing());
  QPointer<FileItemOverlay> fading = overlay;
  // Destroys the card while the menu is still fading. The choice is then left without its item and
  // must end quietly, without touching the deleted card.
  items.clear();
  EXPECT_TRUE(repotest::waitFor([&] { return fading.isNull(); }));
  // Lets events still in the queue run after the menu is gone, so a delayed action would have its
  // chance to send something. The check below covers both refused choices of this test.
  QTest::qWait(0);
  EXPECT_TRUE(requests(QStringLiteral("property/pin")).empty());
}

// --- pictures ---

class FileMenuShots : public FileMenuWorld, public ::testing::WithParamInterface<bool> {
 protected:
  // The mode is set before setColors(), which applies it, and both come before the first card is
  // made. The router is resized along with the window so that the pages fill the larger picture.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileMenuWorld::SetUp());
    app::loadFonts();
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    ASSERT_TRUE(QDir().mkpath(dir()));
    window->resize(1250, 800);
    router->resize(window->size());
  }
  // Night mode is static, so it is switched off here and the day colours are set again for
  // whichever test follows.
  void TearDown() override {
    app::FColors::nightMode = false;
    app::FColors::setColors();
    FileMenuWorld::TearDown();
  }
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  // The short wait lets pending layout and paint events run before the window is grabbed. The name
  // and the mode form the file name: "offer" by night becomes file_menu_offer_night.png.
  void save(const QString& name) {
    QTest::qWait(50);
    const QString path = dir() + QStringLiteral("/file_menu_%1_%2.png").arg(name, GetParam() ? "night" : "day");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  // Leaves an empty window for the next shot. The menu and the routes go before the cards from
  // which they were opened.
  void closeAll() {
    if (FileItemOverlay* overlay = FileItemOverlay::shownIn(window.get())) overlay->dismiss();
    while (app::ModalRoute* route = app::ModalRoute::top()) route->pop();
    items.clear();
  }
};

TEST_P(FileMenuShots, MenusOfEachKindOfFile) {
  auto binned = std::make_shared<localdb::File>(*shown(0).file());
  binned->recycleBin = true;
  auto published = std::make_shared<localdb::File>(*shown(1).file());
  published->adStatus = localdb::AdStatus::published;
  // All models and page states are copied here, before the first menu opens, so the shots do not
  // depend on each other.
  const std::vector<std::tuple<const char*, localdb::FileModel, std::shared_ptr<FileListState>>> menus{
      {"offer", shown(0), page()},
      {"request", ofTrade(5), page()},
      {"binned", localdb::FileModel(binned), page([](FileListState& s) { s.status = FileListStatus::binMode; })},
      {"channel", localdb::FileModel(published), page([](FileListState& s) {
         s.pageType = FileListPageType::channel;
         s.canMultiSelect = false;
       })},
  };
  for (const auto& [name, model, state] : menus) {
    FileItemNormal* item = card(model, 0, state);
    item->move(700, 160);
    // The menu is left open for the shot and is closed by closeAll(), which is why openMenu() is
    // used and not menuKeys().
    ASSERT_TRUE(openMenu(item)) << name;
    save(QString::fromLatin1(name));
    closeAll();
  }
}

TEST_P(FileMenuShots, ConfirmationsAndTheHashtagDialog) {
  auto binned = std::make_shared<localdb::File>(*shown(0).file());
  binned->recycleBin = true;
  const auto bin = page([](FileListState& s) { s.status = FileListStatus::binMode; });
  // The text in each row is both the key of the entry to choose and part of the picture's name, as
  // in "confirm_copy". The three bin rows share a single page state, which the cards only display.
  const std::vector<std::tuple<const char*, localdb::FileModel, std::shared_ptr<FileListState>>> sheets{
      {"copy", shown(0), page()},
      {"delete", shown(0), page()},
      {"deleteForever", localdb::FileModel(binned), bin},
      {"restore", localdb::FileModel(binned), bin},
      {"archive", shown(0), page()},
      {"deleteEmpty", localdb::FileModel(binned), bin},
  };
  for (const auto& [key, model, state] : sheets) {
    FileItemNormal* item = card(model, 0, state);
    item->move(700, 160);
    ASSERT_TRUE(choose(item, QString::fromLatin1(key))) << key;
    ASSERT_TRUE(repotest::waitFor([&] { return part(app::ConfirmBottomSheet::sheetName) != nullptr; }));
    save(QStringLiteral("confirm_") + QString::fromLatin1(key));
    closeAll();
  }
  FileItemNormal* item = card(shown(0));
  ASSERT_TRUE(choose(item, QStringLiteral("hashtag")));
  ASSERT_TRUE(repotest::waitFor([&] { return part(app::CheckListDialog::submitName) != nullptr; }));
  save(QStringLiteral("hashtags"));
  closeAll();
}

// Bool() supplies false and then true. The function turns them into the suffixes "day" and
// "night", the same words that the picture names use.
INSTANTIATE_TEST_SUITE_P(DayNight, FileMenuShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace

#include "file_item_context_test.moc"
