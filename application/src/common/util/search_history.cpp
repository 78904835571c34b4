/*
 * Keeps the list of recent searches and shows it either as a bottom sheet or as a popup above an
 * anchor widget. Both views load the list through loadHistory() and show it in a HistoryList.
 * addQuery() changes the list and writes it back to the preferences, which are the ones set by
 * usePreferences() or else those of the root repository's database. Missing or failing preferences
 * do not stop the callers: reading gives an empty list and writing is skipped or logged.
 */
#include "app/common/util/search_history.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "app/navigation/shell.h"
#include "repository/application_repository.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/history_list.h"
#include "app/common/values/f_colors.h"
#include "common/widget/kit_paint.h"
#include "local_database/config.h"
#include "local_database/folvan_database.h"

namespace app {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "folvan.search_history")

localdb::Config*& chosenPreferences() {
  static localdb::Config* config = nullptr;
  return config;
}

// May return null, when there is no root repository or its database throws; callers must test for
// it.
localdb::Config* preferences() {
  if (chosenPreferences()) return chosenPreferences();
  if (repository::ApplicationRepository* root = shell::rootRepository()) {
    try {
      return &root->folvanDatabase().config();
    } catch (const std::exception& e) {
      qCDebug(lcHistory) << "no preferences:" << e.what();
    }
  }
  return nullptr;
}

constexpr int kRowExtent = 56;
constexpr int kMaxPopupHeight = 300;
constexpr int kEmptyPopupHeight = 72;
constexpr int kPopupGap = 8;

// The popup's layer: a transparent surface over the whole window that goes on any click,
// with the card of the history on it.
class AnchoredLayer : public QWidget {
 public:
  AnchoredLayer(QWidget* window, const QRect& card, const QStringList& history, SearchHistory::OnSelect onSelect)
      : QWidget(window), _card(card) {
    setObjectName(QStringLiteral("anchoredHistory"));
    // Covers the whole window so that a click outside the card lands here and closes the popup.
    setGeometry(window->rect());
    auto* list = new HistoryList(history, HistoryList::Compact, this);
    list->setGeometry(card);
    list->setSelectAction([this, onSelect = std::move(onSelect)](const QString& entry) {
      // The layer goes first; the caller may open something at once.
      hide();
      // Deletion is put off because this runs inside the click of a row the layer owns. The row
      // and the captured onSelect stay alive until control is back in the event loop.
      deleteLater();
      if (onSelect) onSelect(entry);
    });
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Accepted so that the click which closes the popup does not go on to the window.
    event->accept();
    hide();
    deleteLater();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintCard(p, QRectF(_card), 4, FColors::cardBg, 4);
  }

 private:
  QRect _card;
};

constexpr int kSheetMaxHeight = 350;
constexpr qreal kSheetRadius = 16;

// The sheet's body: the history list on cardBg with rounded top corners, as tall as its rows
// up to 350 pixels.
class HistorySheet : public QWidget {
 public:
  HistorySheet(const QStringList& history, SearchHistory::OnSelect onSelect) {
    setObjectName(QStringLiteral("historySheet"));
    auto* column = new QVBoxLayout(this);
    // Half the corner radius, 8 pixels, keeps the first row below the start of the curve.
    column->setContentsMargins(0, qRound(kSheetRadius / 2), 0, 0);
    _list = new HistoryList(history, HistoryList::Regular, this);
    // Unlike the popup, the sheet does not close itself on a choice; the caller can do so with
    // closeHistorySheet().
    _list->setSelectAction(std::move(onSelect));
    column->addWidget(_list);
  }
  QSize sizeHint() const override {
    const int top = layout()->contentsMargins().top();
    // Rows of 400 pixels plus the margin of 8 are cut to 350, and the list scrolls.
    return {_list->sizeHint().width(), qMin(kSheetMaxHeight, top + _list->sizeHint().height())};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r(rect());
    // Runs from the bottom left up and round to the bottom right. Qt counts angles
    // counter-clockwise, so each sweep of -90 turns clockwise: 180 to 90 for the left corner, 90
    // to 0 for the right. The bottom corners stay square.
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + kSheetRadius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * kSheetRadius, 2 * kSheetRadius), 180, -90);
    path.lineTo(r.right() - kSheetRadius, r.top());
    path.arcTo(QRectF(r.right() - 2 * kSheetRadius, r.top(), 2 * kSheetRadius, 2 * kSheetRadius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    p.fillPath(path, FColors::cardBg);
  }

 private:
  HistoryList* _list;
};

}  // namespace

// An absent history is loaded from the preferences. The result is null when the context is missing
// or hidden, or when the route cannot be pushed; otherwise it is the handle for
// closeHistorySheet().
QWidget* SearchHistory::showHistorySheet(QWidget* context, OnSelect onSelect, const std::optional<QStringList>& history) {
  const QStringList list = history ? *history : loadHistory();
  if (!context || !context->isVisible()) return nullptr;
  auto* sheet = new HistorySheet(list, std::move(onSelect));
  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::bottom;
  // Without a window the route takes the sheet away itself.
  return ModalRoute::push(context, sheet, options) ? sheet : nullptr;
}

void SearchHistory::closeHistorySheet(QWidget* sheet) {
  if (sheet) ModalRoute::popOf(sheet);
}

// The pointer is kept without ownership, so the config must outlive its use here or be replaced
// first. Null goes back to the database's own config.
void SearchHistory::usePreferences(localdb::Config* config) { chosenPreferences() = config; }

QString SearchHistory::emptyText() { return QStringLiteral("تاریخچهای برای نمایش وجود ندارد."); }

QStringList SearchHistory::loadHistory() {
  localdb::Config* config = preferences();
  if (!config) return {};
  try {
    return config->searchHistory();
  } catch (const std::exception& e) {
    qCDebug(lcHistory) << "history not read:" << e.what();
    return {};
  }
}

QStringList SearchHistory::addQuery(const QString& query, const std::optional<QStringList>& currentHistory) {
  const QString trimmed = query.trimmed();
  QStringList list = currentHistory ? *currentHistory : loadHistory();
  // A blank query changes nothing and writes nothing.
  if (trimmed.isEmpty()) return list;
  // Moves a repeated query to the front instead of listing it twice: adding "b" to "a", "b" gives
  // "b", "a". Past kMaxEntries the entries at the end drop off.
  list.removeOne(trimmed);
  list.prepend(trimmed);
  if (list.size() > kMaxEntries) list.resize(kMaxEntries);
  // The returned list holds the new query even when it could not be saved.
  if (localdb::Config* config = preferences()) {
    try {
      config->setSearchHistory(list);
    } catch (const std::exception& e) {
      qCDebug(lcHistory) << "history not written:" << e.what();
    }
  }
  return list;
}

// Ten entries ask for 560, limited to 300; with the anchor 200 below the window's top only 192 are
// left, so the result is 192. An anchor within 8 pixels of the top gives 0, and
// showAnchoredHistory() then shows nothing.
int SearchHistory::anchoredHeight(int entries, int anchorTop) {
  int height = entries == 0 ? kEmptyPopupHeight : qMin(entries * kRowExtent, kMaxPopupHeight);
  // The desktop window has no safe-area inset at its top.
  const int room = anchorTop - kPopupGap;
  if (room <= 0) return 0;
  return qMin(height, room);
}

void SearchHistory::showAnchoredHistory(QWidget* anchor, OnSelect onSelect) {
  const QStringList history = loadHistory();
  if (!anchor || !anchor->isVisible()) return;
  QWidget* window = anchor->window();
  const QPoint topLeft = anchor->mapTo(window, QPoint(0, 0));
  const int height = anchoredHeight(history.size(), topLeft.y());
  if (height <= 0) return;
  // The card ends at the anchor's top edge and has the anchor's width. Since the height is at most
  // the room above, it starts no higher than kPopupGap.
  auto* layer = new AnchoredLayer(window, QRect(topLeft.x(), topLeft.y() - height, anchor->width(), height), history,
                                  std::move(onSelect));
  layer->show();
  layer->raise();
}

}  // namespace app
