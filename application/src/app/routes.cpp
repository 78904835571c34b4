/*
 * Maps route names and paths to functions that build pages, for a single-window router and for
 * routers of separate windows. A row of the table holds both paths, the argument's key and kind,
 * and the builder; routeTable turns the rows into Route objects for a Router. A builder takes the
 * RouteMatch, reads its argument from a variant and returns a new page widget. The root repository
 * exists only after bootstrap has created it and until shutdown, so a builder that needs a
 * reference to it returns a PlaceholderPage while it is null. Hooks set at load time give
 * navigation access to the table.
 */
#include "app/app/routes.h"

#include "app/navigation/shell.h"

#include <QPainter>

#include "app/app/bootstrap.h"
#include "app/chat/chat_list_page.h"
#include "app/chat/message_list_page.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/colleague/colleague_page.h"
#include "app/contact/contact_list_view.h"
#include "app/device/device_page.h"
#include "app/district/district_view.h"
#include "app/map/map_view.h"
#include "app/file/create/file_page.h"
#include "app/friend/friend_page.h"
#include "app/file/details/file_details_page.h"
#include "app/file/filter/filter_page.h"
#include "app/file/instagram/instagram_page.h"
#include "app/file/list/view/file_list_view.h"
#include "app/file/log/view/file_log_view.h"
#include "app/file/match_filter/view/match_filter_page.h"
#include "app/file/print/print_page.h"
#include "app/folvan/folvan_create.h"
#include "app/folvan/folvan_page.h"
#include "app/folvan/folvan_select.h"
#include "app/channel/view/channel_page.h"
#include "app/channel/view/channel_settings_page.h"
#include "app/hashtag/view/hashtag_view.h"
#include "app/image_cropper/image_cropper.h"
#include "app/profile/profile_page.h"
#include "app/login/login.h"
#include "app/main/main_view.h"
#include "app/file/note/file_note_page.h"
#include "app/my_agency/agent/agent_view.h"
#include "app/my_agency/list/my_agency_view.h"
#include "app/note/note_create_page.h"
#include "app/note/note_page.h"
#include "app/settings/customize_form/customize_form.h"
#include "app/settings/design/design_page.h"
#include "app/settings/lock/lock_page.h"
#include "app/settings/main/settings_page.h"
#include "app/report/report_view.h"
#include "app/shelves/shelves_page.h"
#include "app/sms_provider/sms_provider_view.h"
#include "app/splash/splash_view.h"

namespace app {

namespace {

// Also the fallback of the builders below: they pass on the same match, so the page shown instead
// still carries the name of the route that was asked for.
QWidget* placeholder(const RouteMatch& match) { return new PlaceholderPage(match); }

// Hands on the repository pointer as it is, null included, where the other builders that use the
// repository check it first and dereference it.
QWidget* splash(const RouteMatch&) { return new Splash(rootRepository()); }

QWidget* mainPage(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  // get_if gives nullptr when the variant holds another type, so a missing argument and one of the
  // wrong type both end as false. Only a held true opens the page with the flag set; a held false
  // gives the same result as no argument.
  const bool* openDoor = std::get_if<bool>(&match.argument);
  return new Main(*repository, openDoor && *openDoor);
}

QWidget* login(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  // Read like the flag of mainPage, though the row uses flagPresent instead of flagTrue: how the
  // flag is derived from the location is settled before the match arrives, and only a bool is seen
  // here.
  const bool* addAccount = std::get_if<bool>(&match.argument);
  return new Login(*repository, addAccount && *addAccount);
}

QWidget* shelves(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  // The fallback is the four-letter text "null", not an empty or null QString. A held text is
  // passed on unchanged, so an empty one stays empty and does not turn into "null".
  return new ShelvesPage(*repository, query ? *query : QStringLiteral("null"));
}

// One builder for pages whose constructor needs nothing but the repository. Each instantiation,
// such as settingsPage<LockPage>, is a plain function with the signature the table expects, so a
// further page of this kind needs only a row and no builder of its own.
template <class Page>
QWidget* settingsPage(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new Page(*repository);
}

QWidget* file(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  // A match without a QString gives a null QString, so the page cannot tell a missing argument
  // from a wrongly typed one.
  return new FilePage(*repository, query ? *query : QString());
}

QWidget* fileDetails(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* params = std::get_if<QString>(&match.argument);
  return new FileDetailsPage(*repository, params ? *params : QString());
}

QWidget* myAgency(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new MyAgencyPage(*repository);
}

QWidget* agent(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  // The query is optional here: a missing one gives the empty text.
  const auto* query = std::get_if<std::optional<QString>>(&match.argument);
  // Two checks are needed: the first asks whether the variant holds an optional text at all, the
  // second whether that optional has a value. With a held "abc" the page gets "abc"; with a held
  // nullopt, or another type in the variant, it gets the empty text. Dereferencing twice is valid
  // only after both checks pass.
  return new AgentPage(*repository, query && *query ? **query : QString());
}

QWidget* profile(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new Profile(*repository);
}

// Needs only the path, so it works without the root repository and has no placeholder fallback.
QWidget* imageCropper(const RouteMatch& match) {
  const QString* path = std::get_if<QString>(&match.argument);
  return new ImageCropper(path ? *path : QString());
}

QWidget* fileList(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new FileListView(*repository, query ? *query : QString());
}

QWidget* filter(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  // The type asked for must be the optional one, matching optionalText in the table. Asking for a
  // plain QString would give nullptr even when a text was held, and the query would be lost
  // without any error.
  const auto* query = std::get_if<std::optional<QString>>(&match.argument);
  return new FilterPage(*repository, query && *query ? **query : QString());
}

QWidget* matchFilter(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new MatchFilterPage(*repository, query ? *query : QString());
}

QWidget* fileLog(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new FileLogPage(*repository, query ? *query : QString());
}

QWidget* print(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* fileId = std::get_if<QString>(&match.argument);
  return new PrintPage(*repository, fileId ? *fileId : QString());
}

QWidget* instagram(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new InstagramPage(*repository, query ? *query : QString());
}

QWidget* channel(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new ChannelPage(*repository);
}

QWidget* channelSettings(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new ChannelSettingsPage(*repository);
}

QWidget* deviceList(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  // Falls back to the text "{}", an empty JSON object, only when the variant holds no QString. A
  // held empty text is passed on as empty, so the page can receive either form.
  return new DevicePage(*repository, query ? *query : QStringLiteral("{}"));
}

QWidget* friendPicker(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new FriendPage(*repository, query ? *query : QString());
}

QWidget* colleagues(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new ColleaguePage(*repository);
}

QWidget* hashtag(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new HashtagPage(*repository);
}

QWidget* folvan(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const auto* id = std::get_if<std::optional<qint64>>(&match.argument);
  // Both ways of having no id end in nullopt: a variant of another type, and a held optional
  // without a value. The test is on the pointer and not on the number, so a held 0 still reaches
  // the page as an id of 0.
  return new FolvanPage(*repository, id ? *id : std::nullopt);
}

QWidget* folvanCreate(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* shelvesId = std::get_if<QString>(&match.argument);
  // Uses the same "null" text as shelves and folvanSelect when no QString is held; the other text
  // builders fall back to an empty text or to "{}".
  return new FolvanCreate(*repository, shelvesId ? *shelvesId : QStringLiteral("null"));
}

QWidget* folvanSelect(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* shelvesId = std::get_if<QString>(&match.argument);
  return new FolvanSelect(*repository, shelvesId ? *shelvesId : QStringLiteral("null"));
}

QWidget* notes(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new NotePage(*repository);
}

QWidget* noteCreate(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new NoteCreatePage(*repository, query ? *query : QString());
}

QWidget* taskCreate(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new TaskCreatePage(*repository, query ? *query : QString());
}

QWidget* mapPage(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  // As in deviceList, "{}" stands in only for an absent QString, not for an empty one.
  return new MapPage(*repository, query ? *query : QStringLiteral("{}"));
}

QWidget* contactList(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new ContactListPage(*repository);
}

QWidget* fileNote(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new FileNotePage(*repository, query ? *query : QString());
}

QWidget* district(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new DistrictPage(*repository);
}

QWidget* report(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new ReportPage(*repository, query ? *query : QString());
}

QWidget* smsProvider(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new SmsProviderPage(*repository);
}

QWidget* chatList(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  return new ChatListPage(*repository);
}

QWidget* messageList(const RouteMatch& match) {
  repository::ApplicationRepository* repository = rootRepository();
  if (!repository) return placeholder(match);
  const QString* query = std::get_if<QString>(&match.argument);
  return new MessageListPage(*repository, query ? *query : QString());
}

// One line of the route table. The text fields are bare pointers, which is sound because the table
// fills them with string literals that live as long as the program; a pointer into a temporary
// string would dangle.
struct Row {
  // Path used by the single-window router, and by window routers too when the window field is
  // null.
  const char* single;
  const char* window;  // nullptr: as in the single-window router
  const char* name;
  // Empty in the rows whose kind is RouteArg::none, and set in all the others.
  const char* argKey;
  // Must agree with the type the row's builder asks get_if for: flagTrue and flagPresent go with
  // bool, text and textOrEmpty with QString, optionalText with an optional QString,
  // integerOrNothing with an optional qint64. The compiler does not check the pairing, and a
  // builder that asks for the wrong type quietly uses its fallback.
  RouteArg arg;
  // Called with the match to create the page. The builders here pass no parent widget, so whoever
  // receives the page has to take it over.
  PageBuilder build;
};

// Pages replace `placeholder` here as they are built.
const std::vector<Row>& rows() {
  // Built on the first call and kept until the program ends. Being local to the function, it is
  // also ready when something asks for routes during static initialisation, whatever the order in
  // which source files are initialised. To add a page, write its builder above and add a row whose
  // name and paths are not yet taken.
  static const std::vector<Row> table = {
      {"/", nullptr, "splash", "", RouteArg::none, splash},
      {"/main", nullptr, "main", "openDoor", RouteArg::flagTrue, mainPage},
      {"/login", nullptr, "login", "add_account", RouteArg::flagPresent, login},
      {"/main/file", "/file", "file", "query", RouteArg::text, file},
      {"/main/folvan", "/folvan", "folvan", "shelves_id", RouteArg::integerOrNothing, folvan},
      {"/main/profile", "/profile", "profile", "", RouteArg::none, profile},
      {"/main/image_cropper", nullptr, "image_cropper", "image_path", RouteArg::textOrEmpty, imageCropper},
      {"/main/file_list", "/file_list", "file_list", "query", RouteArg::textOrEmpty, fileList},
      {"/main/file_list/file_log", nullptr, "file_log", "query", RouteArg::textOrEmpty, fileLog},
      {"/main/map", "/map", "map", "query", RouteArg::text, mapPage},
      {"/main/hashtag", "/hashtag", "hashtag", "", RouteArg::none, hashtag},
      {"/main/district", "/district", "district", "", RouteArg::none, district},
      {"/main/sms_provider", "/sms_provider", "sms_provider", "", RouteArg::none, smsProvider},
      {"/main/shelves", "/shelves", "shelves", "query", RouteArg::text, shelves},
      {"/main/settings", "/settings", "settings", "", RouteArg::none, settingsPage<SettingsPage>},
      {"/main/settings/customize_form", nullptr, "customize_form", "", RouteArg::none, settingsPage<CustomizeForm>},
      {"/main/file_list/file_details", "/file_details", "file_details", "params", RouteArg::text, fileDetails},
      {"/main/my_agency", "/my_agency", "my_agency", "", RouteArg::none, myAgency},
      {"/main/folvan_create", nullptr, "folvan_create", "shelves_id", RouteArg::text, folvanCreate},
      {"/main/my_agency/agent", nullptr, "agent", "query", RouteArg::optionalText, agent},
      {"/main/filter", "/filter", "filter", "query", RouteArg::optionalText, filter},
      {"/main/notes", "/notes", "notes", "", RouteArg::none, notes},
      {"/main/notes/note_create", nullptr, "note_create", "query", RouteArg::textOrEmpty, noteCreate},
      {"/main/notes/task_create", nullptr, "task_create", "query", RouteArg::textOrEmpty, taskCreate},
      {"/main/report", "/report", "report", "query", RouteArg::textOrEmpty, report},
      {"/main/settings/lock", nullptr, "lock", "", RouteArg::none, settingsPage<LockPage>},
      {"/main/contact_list", "/contact_list", "contact_list", "", RouteArg::none, contactList},
      {"/main/folvan_select", "/folvan_select", "folvan_select", "shelves_id", RouteArg::text, folvanSelect},
      {"/main/settings/design", nullptr, "settings_design", "", RouteArg::none, settingsPage<DesignPage>},
      {"/main/file/file_note", nullptr, "file_note", "query", RouteArg::text, fileNote},
      {"/main/file/instagram", nullptr, "instagram", "query", RouteArg::text, instagram},
      {"/main/file/print", nullptr, "print", "fileId", RouteArg::text, print},
      {"/main/device_list", nullptr, "device_list", "query", RouteArg::textOrEmpty, deviceList},
      {"/main/file_list/friend", nullptr, "friend", "query", RouteArg::textOrEmpty, friendPicker},
      {"/main/file_list/match_filter", nullptr, "match_filter", "query", RouteArg::textOrEmpty, matchFilter},
      {"/main/channel", nullptr, "channel", "", RouteArg::none, channel},
      {"/main/channel/settings", nullptr, "channel_settings", "", RouteArg::none, channelSettings},
      {"/colleagues", nullptr, "colleagues", "", RouteArg::none, colleagues},
      {"/chat_list", nullptr, "chat_list", "", RouteArg::none, chatList},
      {"/chat_list/message_list", nullptr, "message_list", "query", RouteArg::text, messageList},
  };
  return table;
}

}  // namespace

// Builds a fresh list on each call, in the order of the rows, so a router can own its copy without
// affecting another. The flag changes nothing but the paths: names, argument keys, kinds and
// builders are the same in both forms.
std::vector<Route> routeTable(bool windowPaths) {
  std::vector<Route> routes;
  routes.reserve(rows().size());
  for (const Row& row : rows()) {
    // With windowPaths set, "file_details" gets "/file_details" instead of
    // "/main/file_list/file_details", while "file_log" has no window path and keeps
    // "/main/file_list/file_log". Without the flag both keep their long paths.
    const char* path = windowPaths && row.window ? row.window : row.single;
    routes.push_back(Route{QString::fromLatin1(row.name), QString::fromLatin1(path),
                           QString::fromLatin1(row.argKey), row.arg, row.build});
  }
  return routes;
}

// Makes a new router on each call, unlike singleWindowRouter, which reuses one. The function's
// address is stored in a navigation hook below, so its signature has to keep matching that hook.
Router* createWindowRouter(const QString& initialLocation, const QString& windowId) {
  // The window with the id "desktop" starts at "/", the splash route, and its initialLocation is
  // ignored. Any other id starts at the location given, which should be in the window form:
  // "/notes", not "/main/notes", as the table passed here holds the short path.
  const bool desktop = windowId == QLatin1String("desktop");
  return new Router(routeTable(true), desktop ? QStringLiteral("/") : initialLocation, windowId);
}

Router* singleWindowRouter() {
  // Created on first use and stored in Statics::routerKey, so later calls return the same router
  // and its navigation state survives between them. shutdown deletes the object behind that key.
  // This router gets the long paths, so locations passed to it look like "/main/notes".
  if (!Statics::routerKey) Statics::routerKey = new Router(routeTable(false), QStringLiteral("/"), QStringLiteral("single"));
  return Statics::routerKey;
}

namespace {
// The route table answers navigation's questions about pages from the moment the library loads.
[[maybe_unused]] const bool routeHooksInstalled = [] {
  // The bool has no use of its own: initialising it runs this lambda at load time. Only functions
  // are stored here and no route is built, so this step depends on neither the repository nor the
  // table being ready.
  shell::windowRouterHook() = &createWindowRouter;
  // Wrapped in a lambda because the hook is called without arguments while routeTable needs its
  // flag; navigation therefore gets the window paths through it.
  shell::windowRoutesHook() = [] { return routeTable(true); };
  return true;
}();
}  // namespace

// Stands in for a page that cannot be built. The object name is derived from the route, for
// example "page_main" for the route "main", so the widget can be found by name or matched in a
// style sheet.
PlaceholderPage::PlaceholderPage(const RouteMatch& match, QWidget* parent) : QWidget(parent), match_(match) {
  setObjectName(QStringLiteral("page_") + match.name);
  // The text painted below is Persian, which runs from right to left.
  setLayoutDirection(Qt::RightToLeft);
}

// Paints everything by hand instead of using child widgets. The colours are read from FColors at
// each paint, so after a switch of day and night colours a repaint is enough to bring the page up
// to date.
void PlaceholderPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fills the whole widget first, so that the text is drawn on a clean background in the current
  // colour.
  p.fillRect(rect(), FColors::primaryBackground);
  p.setPen(FColors::secondaryTextColor);
  p.setFont(appFont(FontSize::large));
  // The %1 is replaced by the route's name from the stored match, which shows which page was asked
  // for.
  const QString text = QStringLiteral("صفحهٔ «%1» به‌زودی").arg(match_.name);
  p.drawText(rect(), Qt::AlignCenter, text);
}

}  // namespace app
