#pragma once

#include <QMap>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "app/common/common_export.h"

namespace app {

// Query parameters in the order they were given.
using QueryParams = QList<std::pair<QString, QString>>;

// How a route forms its page argument from one query parameter.
enum class RouteArg {
  none,
  text,              // the value; the four letters "null" when missing
  textOrEmpty,       // the value; "" when missing
  optionalText,      // the value; nothing when missing
  integerOrNothing,  // the value as a decimal integer; nothing when missing or not a number
  flagPresent,       // true exactly when the parameter is there, whatever its value
  flagTrue,          // true exactly when the value is "true"
};

using PageArgument = std::variant<std::monostate, QString, std::optional<QString>, std::optional<qint64>, bool>;

// A location matched against a route.
struct FOLVAN_APP_EXPORT RouteMatch {
  QString name;
  QString path;
  QString location;  // path with its encoded query
  QMap<QString, QString> query;
  PageArgument argument;

  // The argument's text form, for pages and logs: text as is, nothing as "(none)".
  QString argumentText() const;
};

// Builds the page of a matched route. Building has no side effects beyond the page itself.
using PageBuilder = std::function<QWidget*(const RouteMatch&)>;

struct FOLVAN_APP_EXPORT Route {
  QString name;
  QString path;
  QString argKey;  // the query parameter the argument is read from
  RouteArg arg = RouteArg::none;
  PageBuilder build;
};

FOLVAN_APP_EXPORT PageArgument formArgument(RouteArg rule, const QMap<QString, QString>& query, const QString& key);

// Encodes and splits locations: "/path?key=value&..." with percent-encoded keys and values.
FOLVAN_APP_EXPORT QString buildLocation(const QString& path, const QueryParams& params);
FOLVAN_APP_EXPORT std::pair<QString, QMap<QString, QString>> splitLocation(const QString& location);

// A stack of pages reached by route name, one shown at a time, with the shared-axis scaled
// transition (300 ms) between them. Covered pages keep their state. A name or location that
// is not in the table is logged and changes nothing.
//
// In an in-application window the taskbar names the page on top: a page pushed may rename the
// window once it is on top (never before it is pushed), and when it goes the window takes back
// the name it had while the page uncovered was on top (a file's code shown while its details
// were open goes with them; the binder's or the map's name comes back). This is the one way a
// window's name comes back; a page renames the window only for itself.
class FOLVAN_APP_EXPORT Router : public QStackedWidget {
  Q_OBJECT

 public:
  using OnPopped = std::function<void(const QVariant& result)>;

  Router(std::vector<Route> routes, const QString& initialLocation, QString label, QWidget* parent = nullptr);
  ~Router() override;

  bool pushNamed(const QString& name, const QueryParams& params = {}, OnPopped onPopped = {});
  // Replaces the top page.
  bool replaceNamed(const QString& name, const QueryParams& params = {});
  bool canPop() const { return entries_.size() > 1; }
  // Removes the top page and hands `result` to whoever pushed it; false on the last page.
  bool pop(const QVariant& result = {});
  // Pops until one page is left.
  void popAll();
  // Builds every page of the stack anew at the same locations.
  void rebuildPages();

  // The location of a route name with parameters in this router; empty for an unknown name.
  QString locationOf(const QString& name, const QueryParams& params = {}) const;
  const Route* routeNamed(const QString& name) const;

  QString location() const;
  QString path() const;
  const RouteMatch* current() const;
  QWidget* currentPage() const;
  int depth() const { return static_cast<int>(entries_.size()); }
  QStringList locations() const;
  const QString& label() const { return label_; }

  // Off for tests that compare pictures; the location changes at once either way.
  static bool animate;

  // The router whose page holds `widget` (the nearest one).
  static Router* of(const QWidget* widget);

 signals:
  void locationChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A window's name on the taskbar: title, icon name and icon kind.
  struct WindowName {
    QString title;
    QString iconName;
    QString iconKind;
  };
  struct Entry {
    RouteMatch match;
    QPointer<QWidget> page;
    OnPopped onPopped;
    std::optional<WindowName> windowName;  // the window's name while this page was on top
  };
  std::optional<RouteMatch> match(const QString& location) const;
  // The match of a named route, or nothing (logged) when the name or its parameters fit none.
  std::optional<RouteMatch> matchNamed(const QString& name, const QueryParams& params) const;
  QWidget* buildPage(const RouteMatch& match);
  void showTop(bool forward, QWidget* leaving);

  std::vector<Route> routes_;
  std::vector<Entry> entries_;
  QString label_;
  QPointer<QWidget> overlay_;
};

}  // namespace app
