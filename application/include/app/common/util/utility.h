#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/navigation/router.h"
#include "app/common/common_export.h"
#include "app/common/util/utility_lookups.h"

class QUrl;
class QWidget;

namespace app {

// The routines every page uses: toasts, opening pages and windows, going back to the start,
// links, the clipboard and the network test. The colour and picture lookups come from
// UtilityLookups.
//
// A "context" is any widget inside the interface; a routine acts on the router (or window)
// that holds it.
class FOLVAN_APP_EXPORT Utility : public UtilityLookups {
 public:
  using Then = std::function<void(const QVariant& result)>;

  // Where code without a view of its own acts: the router of the current window in
  // multi-window mode, else the single-window router; nullptr when there is none.
  static Router* navigationContext();
  // The context is part of a shown window.
  static bool isMounted(const QWidget* context);

  // A toast in the current window (or the single-window router); nothing when there is none.
  static void showSnack(const QString& message, bool isError = false);

  // A page that has done its job goes: over another page of its router it is popped, so the
  // window and what it shows stay; as the first page of its own window, the window closes.
  // Covered by a page of its own router (a cropper it opened), it goes once it is on top again:
  // the page over it and its window stay.
  static void leavePage(QWidget* page);

  // Pushes the route on the router of the context; `then` gets the page's result when it
  // is popped.
  static void pushPage(QWidget* context, const QString& routeName, const QueryParams& queryParams = {},
                       Then then = {});
  // Opens the route in a new in-application window; `then` runs at once without a result.
  static void pushPage2(QWidget* context, const QString& title, const QString& routeName, const QString& iconKind,
                        const QString& iconName, const QueryParams& queryParams = {}, Then then = {});
  // Pops every page, closes every window, hides the taskbar and pushes the splash screen.
  static void reset(QWidget* context);
  // Pops every page and pushes the sign-in page with the parameters.
  static void pushToTop(QWidget* context, const QueryParams& queryParams);
  // Replaces the current page with the main screen.
  static void goPage(QWidget* context, const QueryParams& queryParams = {});

  // Hands an address (a web page, a local file or folder) to the system: QDesktopServices by
  // default; false when no program took it. Tests put their own.
  using SystemOpener = std::function<bool(const QUrl&)>;
  static SystemOpener& systemOpener();
  static const QString& noProgramText();  // "برنامه ای برای باز کردن این آدرس پیدا نشد."
  // Opens an http or https address, "tel:" with digits (a leading "+" allowed) or "mailto:"
  // with one plain address, with the system; anything else is refused. Where no program opens
  // it, the user is told so. False when refused or not opened.
  static bool openLink(const QString& address);
  static const QString& copiedMessage();
  // Copies the text; then calls `then` and, with a context, shows the success toast.
  static void copyToClipboard(const QString& text, QWidget* context = nullptr,
                              const QString& successMessage = copiedMessage(), const std::function<void()>& then = {});
  // There is no share sheet here: with `copy` the text is copied (with the copy toast),
  // without it nothing happens.
  static void shareText(const QString& text, QWidget* context = nullptr, bool copy = true);

  // A digit a user may type into a number: ASCII, Persian or Arabic-Indic.
  static bool isTypedDigit(QChar c);

  // True when the connectivity service does not report the network down and the web site's
  // host (the deployment's site host) resolves within 3 s to at least one address.
  [[nodiscard]] static QCoro::Task<bool> isOnline();

  // The colours a page wants for the system status bar. The desktop has no status bar: the
  // wish is only recorded, for whoever asks next (pages coming back restore it).
  struct StatusBarStyle {
    QColor color;
    bool light = true;
    bool operator==(const StatusBarStyle&) const = default;
  };
  static void setStatusBarColor(const QColor& color, bool light);
  static std::optional<StatusBarStyle> statusBarStyle();
  // Immersive mode is a phone matter: nothing happens on the desktop.
  static void fullScreen() {}

  // <data directory>/cache/assets, created when missing.
  static QString assetsRootFolder();
};

}  // namespace app
