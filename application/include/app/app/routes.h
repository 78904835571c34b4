#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "app/navigation/router.h"
#include "app/common/common_export.h"

namespace app {

// The forty routes of the system, in table order, with the paths of the single-window router
// or of an in-application window (the two differ only in some paths).
FOLVAN_APP_EXPORT std::vector<Route> routeTable(bool windowPaths);

// A new router for one in-application window; the desktop window always starts at the
// splash screen ("/"), every other one at `initialLocation`.
FOLVAN_APP_EXPORT Router* createWindowRouter(const QString& initialLocation, const QString& windowId);

// The single-window router of the process, made on first use at "/" (Statics::routerKey
// points at it).
FOLVAN_APP_EXPORT Router* singleWindowRouter();

// Stands for a page that is not built yet: its route name and argument on the page's
// background.
class FOLVAN_APP_EXPORT PlaceholderPage : public QWidget {
  Q_OBJECT

 public:
  explicit PlaceholderPage(const RouteMatch& match, QWidget* parent = nullptr);
  const RouteMatch& match() const { return match_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RouteMatch match_;
};

}  // namespace app
