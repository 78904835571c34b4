#include "app/common/util/utility.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>

#include "app/navigation/shell.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/overlay/toast.h"
#include "app/common/util/statics.h"
#include "platform/connectivity.h"
#include "platform/deployment.h"
#include "platform/services.h"

namespace app {

Q_LOGGING_CATEGORY(lcUtility, "folvan.utility")

Router* Utility::navigationContext() {
  if (Statics::multiWindowsMode) {
    WindowEntry* window = currentWindow();
    return window ? window->router() : nullptr;
  }
  return Statics::routerKey;
}

bool Utility::isMounted(const QWidget* context) {
  if (!context) return false;
  const QWidget* top = context->window();
  return top && top != context && top->isVisible();
}

void Utility::showSnack(const QString& message, bool isError) {
  QWidget* overlay = nullptr;
  if (Statics::multiWindowsMode) {
    if (WindowEntry* window = currentWindow()) overlay = window->scope();
  } else {
    overlay = Statics::routerKey;
  }
  if (!isMounted(overlay)) return;
  // Over every window and the taskbar, which lies above the windows.
  if (Statics::multiWindowsMode) overlay = overlay->window();
  // An open dialog or sheet would cover it: the notice goes on top of that instead.
  if (ModalRoute* route = ModalRoute::top(overlay->window())) overlay = route;
  Toast(message, isError ? ToastStatus::error : ToastStatus::message).show(overlay, overlay);
}

void Utility::pushPage(QWidget* context, const QString& routeName, const QueryParams& queryParams, Then then) {
  Router* router = qobject_cast<Router*>(context);
  if (!router) router = Router::of(context);
  if (!router) return;
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  // In a window the router gives this page's taskbar name back when the new one closes.
  router->pushNamed(routeName, queryParams, std::move(then));
}

void Utility::leavePage(QWidget* page) {
  Router* router = Router::of(page);
  if (router && router->currentPage() != page) {
    // Another page stands over it (a cropper it opened): that page and its window stay; this one
    // leaves once it is on top again.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(router, &Router::locationChanged, page, [router, page, waiting] {
      if (router->currentPage() != page) return;
      QObject::disconnect(*waiting);
      // After the uncovering has ended: leaving pops the router that is still telling of it.
      QTimer::singleShot(0, page, [page] { leavePage(page); });
    });
    return;
  }
  const bool over = router && router->canPop();
  if (!over && Statics::multiWindowsMode) {
    if (WindowEntry* window = WindowScope::of(page); window && window->id != QLatin1String("desktop")) {
      WindowManagerTaskbar::instance().closeWindow(window->id);
      return;
    }
  }
  if (router) router->pop();
}

void Utility::pushPage2(QWidget* context, const QString& title, const QString& routeName, const QString& iconKind,
                        const QString& iconName, const QueryParams& queryParams, Then then) {
  Q_UNUSED(context)
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  // The window router's own path of the route: for most routes "/" + name, but some keep
  // their path under "/main" in a window too.
  QString path;
  for (const Route& route : shell::windowRoutes())
    if (route.name == routeName) path = route.path;
  if (path.isEmpty()) {
    qCDebug(lcUtility) << "unknown route" << routeName;
    return;
  }
  WindowManagerTaskbar::instance().openWindow(routeName, title, buildLocation(path, queryParams), iconKind, iconName,
                                              queryParams, then);
}

void Utility::reset(QWidget* context) {
  QPointer<Router> router = qobject_cast<Router*>(context);
  if (!router) router = Router::of(context);
  if (router) router->popAll();
  WindowManagerTaskbar& windows = WindowManagerTaskbar::instance();
  windows.closeAllWindow();
  windows.hideTaskbar();
  // A window's router went with its window; the new desktop window starts at the splash.
  if (router && !WindowScope::of(router)) router->pushNamed(QStringLiteral("splash"));
}

void Utility::pushToTop(QWidget* context, const QueryParams& queryParams) {
  Router* router = qobject_cast<Router*>(context);
  if (!router) router = Router::of(context);
  if (!router) return;
  router->popAll();
  router->pushNamed(QStringLiteral("login"), queryParams);
}

void Utility::goPage(QWidget* context, const QueryParams& queryParams) {
  Router* router = qobject_cast<Router*>(context);
  if (!router) router = Router::of(context);
  if (router) router->replaceNamed(QStringLiteral("main"), queryParams);
}

Utility::SystemOpener& Utility::systemOpener() {
  static SystemOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

const QString& Utility::noProgramText() {
  static const QString text = QStringLiteral("برنامه ای برای باز کردن این آدرس پیدا نشد.");
  return text;
}

namespace {

// Hands the address to the system; where nothing opens it, the user hears so rather than nothing.
bool openWithSystem(const QUrl& url) {
  const Utility::SystemOpener& opener = Utility::systemOpener();
  if (opener && opener(url)) return true;
  qCDebug(lcUtility) << "no program opened the link";
  Utility::showSnack(Utility::noProgramText(), true);
  return false;
}

}  // namespace

bool Utility::openLink(const QString& address) {
  const QString text = address.trimmed();
  // Addresses come from records, the server and other users' messages: only web pages, a
  // telephone number of digits and a plain e-mail address are handed to the system, never a
  // local file, another program's scheme or a mail with headers of its own.
  static const QRegularExpression tel(QStringLiteral(R"(^tel:\+?[0-9]{3,}$)"));
  static const QRegularExpression mail(QStringLiteral(R"(^mailto:[^@\s:/?#&,]+@[^@\s:/?#&,]+\.[^@\s:/?#&,]+$)"));
  if (tel.match(text).hasMatch() || mail.match(text).hasMatch()) return openWithSystem(QUrl(text, QUrl::StrictMode));
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
    qCDebug(lcUtility) << "link refused";
    return false;
  }
  return openWithSystem(url);
}

const QString& Utility::copiedMessage() {
  static const QString text = QStringLiteral("متن مورد نظر با موفقیت کپی شد");
  return text;
}

void Utility::copyToClipboard(const QString& text, QWidget* context, const QString& successMessage,
                              const std::function<void()>& then) {
  QGuiApplication::clipboard()->setText(text);
  if (then) then();
  if (context) Toast(successMessage, ToastStatus::message).show(context);
}

void Utility::shareText(const QString& text, QWidget* context, bool copy) {
  if (copy) copyToClipboard(text, context);
}

namespace {
// Ends a host lookup with its answer, or with false after the time-out.
class Lookup : public QObject {
  Q_OBJECT

 public:
  // Starts from the event loop, so that the answer never comes before it is awaited.
  explicit Lookup(const QString& host) {
    QTimer::singleShot(3000, this, [this] { finish(false); });
    QTimer::singleShot(0, this, [this, host] {
      id_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        bool any = false;
        for (const QHostAddress& address : info.addresses()) any = any || !address.isNull();
        finish(info.error() == QHostInfo::NoError && any);
      });
    });
  }
  ~Lookup() override {
    if (id_ >= 0) QHostInfo::abortHostLookup(id_);
  }

 signals:
  void done(bool online);

 private:
  void finish(bool online) {
    if (finished_) return;
    finished_ = true;
    emit done(online);
  }
  int id_ = -1;
  bool finished_ = false;
};
}  // namespace

QCoro::Task<bool> Utility::isOnline() {
  if (platform::Services* services = platform::Services::current()) {
    if (!services->connectivity().isConnected()) co_return false;
  }
  const QString host = platform::Deployment::current().siteHost;
  if (host.isEmpty()) co_return false;
  auto lookup = std::make_unique<Lookup>(host);
  const auto answer = co_await qCoro(lookup.get(), &Lookup::done);
  co_return answer;
}

namespace {
std::optional<Utility::StatusBarStyle>& statusBar() {
  static std::optional<Utility::StatusBarStyle> style;
  return style;
}
}  // namespace

void Utility::setStatusBarColor(const QColor& color, bool light) { statusBar() = StatusBarStyle{color, light}; }

std::optional<Utility::StatusBarStyle> Utility::statusBarStyle() { return statusBar(); }

bool Utility::isTypedDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= 0x06F0 && u <= 0x06F9) || (u >= 0x0660 && u <= 0x0669);
}

QString Utility::assetsRootFolder() {
  const QString path = platform::Deployment::current().dataDir + QStringLiteral("/cache/assets");
  QDir().mkpath(path);
  return path;
}

}  // namespace app

#include "utility.moc"
