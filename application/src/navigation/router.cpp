/*
 * Keeps one stack of pages and shows the top one. A route name and its parameters become a
 * location string, which is matched by path against the route table, and the page is built from
 * that match. entries_ holds matches, pages and callbacks in stack order while the QStackedWidget
 * base holds the same pages as widgets, so a change to one needs the matching change to the other.
 * After a change showTop() makes the last entry visible, emits locationChanged and, when it can,
 * lays a short painted transition on top.
 */
#include "app/navigation/router.h"

#include <QEasingCurve>
#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>
#include <QVariantAnimation>

#include "app/navigation/page_guards.h"
#include "app/navigation/shell.h"
#include "app/navigation/window_manager_taskbar.h"

namespace app {

Q_LOGGING_CATEGORY(lcRouter, "folvan.router")

bool Router::animate = true;

namespace {

constexpr int kTransitionMs = 300;

// The shared-axis transition of the scaled kind, painted from pictures of the two pages: the
// leaving page fades out in the first 30 % while it grows (forward) or shrinks (back); the
// entering page fades in over the rest while it settles to its size.
class TransitionOverlay : public QWidget {
 public:
  TransitionOverlay(QWidget* parent, QPixmap leaving, QPixmap entering, bool forward)
      : QWidget(parent), leaving_(std::move(leaving)), entering_(std::move(entering)), forward_(forward) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kTransitionMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // t_ takes the eased value, not the elapsed time, so the 0.3 limit in paintEvent() is reached
    // early: OutCubic passes 0.3 at about 11 % of the duration, some 34 ms into the 300.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      t_ = v.toReal();
      update();
    });
    connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    animation->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The entering page is already the current widget beneath this overlay, so the ground has to
    // be opaque to hide it while the pictures fade.
    p.fillRect(rect(), shell::pageGround());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // At t_ = 0.15 the leaving page has opacity 0.5 and the entering one 0; at t_ = 0.65 it is 0
    // and 0.5. The two pictures never overlap.
    const qreal out = 1.0 - qBound(0.0, t_ / 0.3, 1.0);
    const qreal in = qBound(0.0, (t_ - 0.3) / 0.7, 1.0);
    paintScaled(p, leaving_, out, forward_ ? 1.0 + 0.1 * t_ : 1.0 - 0.2 * t_);
    paintScaled(p, entering_, in, forward_ ? 0.8 + 0.2 * t_ : 1.1 - 0.1 * t_);
  }

 private:
  void paintScaled(QPainter& p, const QPixmap& picture, qreal opacity, qreal scale) {
    if (picture.isNull() || opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    // Scaling works from the origin, so the centre is moved there and back; otherwise the page
    // would grow out of its top left corner.
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.drawPixmap(rect(), picture);
    p.restore();
  }

  QPixmap leaving_, entering_;
  bool forward_;
  qreal t_ = 0;
};

}  // namespace

QString RouteMatch::argumentText() const {
  return std::visit(
      [](const auto& v) -> QString {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return QStringLiteral("(none)");
        } else if constexpr (std::is_same_v<V, QString>) {
          return v;
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? QStringLiteral("true") : QStringLiteral("false");
        } else if constexpr (std::is_same_v<V, std::optional<qint64>>) {
          return v ? QString::number(*v) : QStringLiteral("(none)");
        } else {
          return v ? *v : QStringLiteral("(none)");
        }
      },
      argument);
}

// Turns the query into the one typed argument a page takes, by the route's rule. A missing key is
// not an error: each rule has its own value for it.
PageArgument formArgument(RouteArg rule, const QMap<QString, QString>& query, const QString& key) {
  const auto it = query.constFind(key);
  const bool present = it != query.constEnd();
  switch (rule) {
    case RouteArg::none: return std::monostate{};
    // A missing key gives the word "null", which the page cannot tell from a query that really
    // says key=null.
    case RouteArg::text: return present ? *it : QStringLiteral("null");
    case RouteArg::textOrEmpty: return present ? *it : QString();
    case RouteArg::optionalText: return present ? std::optional<QString>(*it) : std::nullopt;
    case RouteArg::integerOrNothing: {
      if (!present) return std::optional<qint64>();
      bool ok = false;
      const qint64 n = it->toLongLong(&ok, 10);
      // The whole value must be a decimal number: "12" gives 12, while "12a" or an empty value
      // gives nothing, just like a missing key.
      return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    // The value is ignored here, so key=false still yields true.
    case RouteArg::flagPresent: return present;
    case RouteArg::flagTrue: return present && *it == QLatin1String("true");
  }
  return std::monostate{};
}

// The inverse of splitLocation(). Keys and values are encoded, so an & or = inside them cannot be
// taken for a separator; the path is added as it stands. Path /a with q = "x y" and n = "1" gives
// /a?q=x%20y&n=1.
QString buildLocation(const QString& path, const QueryParams& params) {
  QString location = path;
  for (qsizetype i = 0; i < params.size(); ++i) {
    location += (i == 0 ? QLatin1Char('?') : QLatin1Char('&'));
    location += QString::fromLatin1(QUrl::toPercentEncoding(params[i].first)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(params[i].second));
  }
  return location;
}

// Cuts at the first question mark. Empty items are skipped, an item without = gets an empty value,
// and of a repeated key the last one wins: a=1&a=2 leaves a = 2.
std::pair<QString, QMap<QString, QString>> splitLocation(const QString& location) {
  const qsizetype q = location.indexOf(QLatin1Char('?'));
  const QString path = q < 0 ? location : location.left(q);
  QMap<QString, QString> query;
  if (q >= 0) {
    for (const QString& item : location.mid(q + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
      const qsizetype eq = item.indexOf(QLatin1Char('='));
      const QString key = eq < 0 ? item : item.left(eq);
      const QString value = eq < 0 ? QString() : item.mid(eq + 1);
      // Decoded only after the cutting, so an encoded & or = stays inside its key or value.
      query.insert(QUrl::fromPercentEncoding(key.toLatin1()), QUrl::fromPercentEncoding(value.toLatin1()));
    }
  }
  return {path, query};
}

Router::Router(std::vector<Route> routes, const QString& initialLocation, QString label, QWidget* parent)
    : QStackedWidget(parent), routes_(std::move(routes)), label_(std::move(label)) {
  setObjectName(QStringLiteral("router_") + label_);
  if (auto m = match(initialLocation)) {
    Entry entry{*m, buildPage(*m), {}};
    entries_.push_back(std::move(entry));
    qCDebug(lcRouter) << label_ << "open" << m->name;
    // No leaving page, so no transition. The locationChanged sent from here comes before the
    // creator of the router can connect to it.
    showTop(true, nullptr);
  } else {
    qCDebug(lcRouter) << label_ << "unknown initial location" << initialLocation;
  }
}

Router::~Router() = default;

const Route* Router::routeNamed(const QString& name) const {
  for (const Route& r : routes_)
    if (r.name == name) return &r;
  return nullptr;
}

QString Router::locationOf(const QString& name, const QueryParams& params) const {
  const Route* route = routeNamed(name);
  return route ? buildLocation(route->path, params) : QString();
}

// Only the path is compared, and exactly; the first route with that path wins, so two routes
// sharing one path cannot be told apart here.
std::optional<RouteMatch> Router::match(const QString& location) const {
  auto [path, query] = splitLocation(location);
  for (const Route& r : routes_) {
    if (r.path != path) continue;
    RouteMatch m{r.name, r.path, location, query, formArgument(r.arg, query, r.argKey)};
    return m;
  }
  return std::nullopt;
}

// Goes from name to location and back through match(), so a page opened by name gets its argument
// by the same parsing as one opened by location.
std::optional<RouteMatch> Router::matchNamed(const QString& name, const QueryParams& params) const {
  const QString location = locationOf(name, params);
  auto m = location.isEmpty() ? std::nullopt : match(location);
  if (!m) qCDebug(lcRouter) << label_ << "unknown route" << name;
  return m;
}

QWidget* Router::buildPage(const RouteMatch& m) {
  const Route* route = routeNamed(m.name);
  QWidget* page = route && route->build ? route->build(m) : new QWidget;
  addWidget(page);
  return page;
}

bool Router::pushNamed(const QString& name, const QueryParams& params, OnPopped onPopped) {
  const auto m = matchNamed(name, params);
  if (!m) return false;
  // Read before the new entry goes in, since currentPage() looks at the last entry.
  QWidget* leaving = currentPage();
  // The window's present title and icon are kept in the entry about to be covered, so that pop()
  // can put them back if the new page changes them.
  if (const WindowEntry* window = WindowScope::of(this); window && !entries_.empty())
    entries_.back().windowName = WindowName{window->title, window->iconName, window->iconKind};
  entries_.push_back(Entry{*m, buildPage(*m), std::move(onPopped), std::nullopt});
  qCDebug(lcRouter) << label_ << "push" << m->location;
  showTop(true, leaving);
  return true;
}

bool Router::replaceNamed(const QString& name, const QueryParams& params) {
  const auto m = matchNamed(name, params);
  if (!m) return false;
  QWidget* leaving = currentPage();
  OnPopped onPopped;
  if (!entries_.empty()) {
    // Whoever opened the replaced page still waits for a result, so its callback passes to the new
    // page. It must be moved out before pop_back() destroys the entry.
    onPopped = std::move(entries_.back().onPopped);
    entries_.pop_back();
  }
  entries_.push_back(Entry{*m, buildPage(*m), std::move(onPopped), std::nullopt});
  showTop(true, leaving);
  // Only after showTop(), which may still paint a picture of the old page. The delayed deletion
  // also lets a handler of that page return first.
  if (leaving) leaving->deleteLater();
  return true;
}

// The code below reads entries_.back() after removing the top, so it relies on canPop() refusing
// the last entry.
bool Router::pop(const QVariant& result) {
  if (!canPop()) return false;
  Entry top = std::move(entries_.back());
  entries_.pop_back();
  showTop(false, top.page);
  if (top.page) {
    removeWidget(top.page);
    // Its guards are done with it, though it stands until its deletion comes.
    top.page->setProperty(kPoppedPage, true);
    top.page->deleteLater();
  }
  // The exchange empties the stored name, so one covering page restores the title once.
  if (std::optional<WindowName> name = std::exchange(entries_.back().windowName, std::nullopt)) {
    if (const WindowEntry* window = WindowScope::of(this))
      WindowManagerTaskbar::instance().updateWindowTitle(window->id, name->title, name->iconName, name->iconKind);
  }
  if (QWidget* uncovered = currentPage()) emit routeObserver().pageVisibleAgain(uncovered);
  // Called last, when the stack and the title are settled, so a callback may navigate again. The
  // observer has already heard that the uncovered page is visible.
  if (top.onPopped) top.onPopped(result);
  return true;
}

// Goes one page at a time so that each page's callback runs and each saved title is restored.
void Router::popAll() {
  while (pop()) {
  }
}

// Gives each entry a fresh widget from its stored match. Locations, callbacks and saved titles
// survive; whatever the old widgets held themselves is lost.
void Router::rebuildPages() {
  for (Entry& entry : entries_) {
    if (entry.page) {
      removeWidget(entry.page);
      entry.page->deleteLater();
    }
    entry.page = buildPage(entry.match);
  }
  showTop(true, nullptr);
}

QString Router::location() const { return entries_.empty() ? QString() : entries_.back().match.location; }

QString Router::path() const { return entries_.empty() ? QString() : entries_.back().match.path; }

const RouteMatch* Router::current() const { return entries_.empty() ? nullptr : &entries_.back().match; }

QWidget* Router::currentPage() const { return entries_.empty() ? nullptr : entries_.back().page.data(); }

QStringList Router::locations() const {
  QStringList list;
  for (const Entry& e : entries_) list << e.match.location;
  return list;
}

// The search starts at the parent, so a router asked about itself finds the one around it, if any.
Router* Router::of(const QWidget* widget) {
  for (QObject* o = widget ? widget->parent() : nullptr; o; o = o->parent())
    if (auto* router = qobject_cast<Router*>(o)) return router;
  return nullptr;
}

void Router::showTop(bool forward, QWidget* leaving) {
  QWidget* entering = currentPage();
  if (!entering) return;
  QPixmap before;
  // The picture has to be taken before the switch hides the old page. A null picture, as for a
  // hidden router, means a plain switch without a transition.
  if (animate && leaving && isVisible() && width() > 0) before = leaving->grab();
  setCurrentWidget(entering);
  emit locationChanged();
  if (before.isNull()) return;
  // Sized by hand first, so that the picture is taken at the size at which the overlay draws it.
  entering->resize(size());
  const QPixmap after = entering->grab();
  // A second navigation during a running transition replaces the old overlay instead of stacking
  // on it.
  if (overlay_) overlay_->deleteLater();
  overlay_ = new TransitionOverlay(this, before, after, forward);
  overlay_->show();
  overlay_->raise();
}

void Router::resizeEvent(QResizeEvent* event) {
  QStackedWidget::resizeEvent(event);
  // The overlay is not one of the stack's pages, so it has to be resized here.
  if (overlay_) overlay_->setGeometry(rect());
}

}  // namespace app
