/*
 * Draws the strip of window buttons and quick controls, and turns clicks, drags and search text
 * into window manager calls or new pages. The manager's changed signal, a resize, a colour change
 * or an account notice leads to Taskbar::rebuild, which recreates the controls, lays out the
 * window buttons that fit and then re-measures. The bar's width and the stored width of the
 * controls decide which windows get a button and which go to the overflow menu. The menus are
 * cards on a Barrier laid over the whole window. AnimatedTaskbar wraps the bar and slides it in
 * and out.
 */
#include "app/app/taskbar.h"

#include "app/navigation/shell.h"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/advanced_search/code_search.h"
#include "app/app/app.h"
#include "app/app/window_host.h"
#include "app/navigation/window_manager_taskbar.h"
#include "broadcast/event_bus.h"
#include "app/common/util/search_history.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/file/create/file_open_model.h"
#include "local_database/config.h"
#include "local_database/folvan_database.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/user_model.h"
#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {
// Navigation asks the bar where a window's button stands, to shrink a window into it.
[[maybe_unused]] const bool taskbarHooksInstalled = [] {
  // Installed while the statics of this unit are initialised; the bool exists just to carry that
  // initialiser. The index counts positions in Taskbar::buttons(). The answer is nullopt when no
  // bar is registered in Statics::taskbarKey, or when the index has no button, as for a window
  // that sits in the overflow menu.
  shell::taskbarButtonAnchorHook() = [](int taskbarIndex) -> std::optional<QPointF> {
    if (auto* bar = qobject_cast<Taskbar*>(Statics::taskbarKey.data())) {
      const QList<WindowTaskbarButton*> buttons = bar->buttons();
      if (taskbarIndex >= 0 && taskbarIndex < buttons.size()) return buttons.at(taskbarIndex)->anchor();
    }
    return std::nullopt;
  };
  return true;
}();
}  // namespace


Q_LOGGING_CATEGORY(lcTaskbar, "folvan.taskbar")

namespace {

using Json = nlohmann::ordered_json;

const QColor kRedAccent(0xFF, 0x52, 0x52);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kGrey600(0x75, 0x75, 0x75);

QString jsonText(const Json& json) { return QString::fromStdString(json.dump()); }

// An explicitly given repository wins; otherwise it is looked up from the widget. The result can
// be null, so callers check it before use.
repository::ApplicationRepository* repositoryFor(QWidget* context, repository::ApplicationRepository* given) {
  return given ? given : App::repositoryOf(context);
}

// Folds three cases into nullopt: no repository, an account lookup that throws, and a lookup
// without a user. Callers can then treat a missing user in one way and need no try block of their
// own.
std::optional<localdb::UserModel> userOf(repository::ApplicationRepository* repository) {
  if (!repository) return std::nullopt;
  try {
    return repository->accountRepository().getCurrentUserModel();
  } catch (const std::exception& e) {
    qCDebug(lcTaskbar) << "no user model:" << e.what();
    return std::nullopt;
  }
}

// Pages opened from here receive their model as JSON text under the single key "query", so an
// empty model travels as {"query": "{}"}.
QueryParams queryOf(const QString& json) { return {{QStringLiteral("query"), json}}; }

// Shared by openNewFile (pageType 0) and openNewRequest (pageType 1); the number ends up as the
// bool given to newFile. canAddFile returns a text when the user may not add a file: that text is
// shown and no page opens. The check needs a user model and is skipped without one.
void openFile(QWidget* context, repository::ApplicationRepository* repository, int pageType, const QString& title,
              const QString& icon) {
  if (const auto user = userOf(repositoryFor(context, repository))) {
    if (const auto refusal = user->canAddFile()) {
      Utility::showSnack(QString::fromStdString(*refusal));
      return;
    }
  }
  Utility::pushPage2(context, title, QStringLiteral("file"), QStringLiteral("icon"), icon,
                     queryOf(FileOpenModel::newFile(pageType == 1).toJson()));
}

// A transparent layer over the whole top-level window holding a small card; a click beside the
// card or Esc takes both away.
class Barrier : public QWidget {
 public:
  // The parent is the top-level window, not the anchor, so the layer covers the bar and the page
  // alike. It must be raised above its existing siblings to catch their clicks, and needs the
  // focus for Esc to reach keyPressEvent. Because the layer is shown here, a card added later
  // stays hidden until its own show() is called.
  explicit Barrier(QWidget* anchor) : QWidget(anchor->window()) {
    setObjectName(QStringLiteral("taskbarBarrier"));
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(parentWidget()->rect());
    setFocusPolicy(Qt::StrongFocus);
    show();
    raise();
    setFocus();
  }
  // Set by the code that builds the menu. While it is null, a press anywhere on the layer closes
  // it.
  QWidget* card = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // A press on the card that no row accepts propagates up to here, with its position already in
    // the layer's coordinates. The geometry test keeps such a press, on the card's padding for
    // instance, from closing the menu.
    if (!card || !card->geometry().contains(event->position().toPoint())) close();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) close();
    else QWidget::keyPressEvent(event);
  }
};

// A card of plain rows, white, with a light shadow line.
class TaskbarCard : public QWidget {
 public:
  // `white`: white in both modes; else the page colour of the mode.
  TaskbarCard(QWidget* parent, bool white) : QWidget(parent), white_(white) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), white_ || !FColors::nightMode ? QColor(Qt::white) : FColors::secondaryBackground);
    p.setPen(QColor(0, 0, 0, 40));
    // drawRect with a one-pixel pen paints one pixel beyond the given width and height, so the
    // rectangle is shrunk by one to keep the right and bottom lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  bool white_;
};

// One row of the bar's small menus: its text at the right edge (the reading start, whatever the
// style would flip), a light shade under the mouse.
class MenuRowButton : public QPushButton {
 public:
  MenuRowButton(const QString& text, QColor colour, QWidget* parent) : QPushButton(text, parent), colour_(colour) {
    setFlat(true);
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(14));
    // Makes Qt repaint the row when the mouse enters or leaves; the shade in paintEvent depends on
    // underMouse() and would otherwise go stale.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (underMouse()) p.fillRect(rect(), QColor(0, 0, 0, 15));
    p.setFont(font());
    p.setPen(colour_);
    const QRect box = rect().adjusted(16, 0, -16, 0);
    p.drawText(box, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }

 private:
  QColor colour_;
};

// One row of the overflow menu: restore glyph, title, and a close button while hovered.
class OverflowRow : public QWidget {
 public:
  // The row keeps a guarded pointer to the entry, since a window can go away while the menu is
  // open; title() then yields an empty string instead of reading a dead entry.
  OverflowRow(WindowEntry* entry, std::function<void()> onTap, std::function<void()> onClose, QWidget* parent)
      : QWidget(parent), entry_(entry), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("overflowRow_") + entry->id);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(280, 42);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("overflowClose_") + entry->id);
    close_->setToolTip(QStringLiteral("بستن پنجره"));
    close_->setAccessibleName(close_->toolTip());
    close_->setIcon(FIcons::pixmap(QStringLiteral("close"), kRedAccent, 18, devicePixelRatioF()));
    close_->setIconSize(QSize(18, 18));
    close_->setFixedSize(18, 18);
    close_->setAutoRaise(true);
    close_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    close_->hide();
    // onClose lives in this connection and not in a member. It may be empty, as it is for the rows
    // of showOverflowMenu, which connect to closeButton() themselves; hence the test before the
    // call.
    connect(close_, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
      if (onClose) onClose();
    });
  }
  QToolButton* closeButton() const { return close_; }
  const QString title() const { return entry_ ? entry_->title : QString(); }

 protected:
  // Qt counts a child as inside its parent, so moving from the row onto the close button sends the
  // row no leave event and the button stays visible under the mouse. The update() is needed
  // because the title's width depends on whether the button shows.
  void enterEvent(QEnterEvent*) override { close_->show(), update(); }
  void leaveEvent(QEvent*) override { close_->hide(), update(); }
  void resizeEvent(QResizeEvent*) override { close_->move(8, (height() - 18) / 2); }
  // Acts on release and only inside the row, so a press can be called off by dragging away. A
  // click on the close button goes to that child and does not activate the window.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), QColor(0, 0, 0, 15));
    const QRectF glyph(width() - 8 - 18, (height() - 18) / 2.0, 18, 18);
    FIcons::paint(p, glyph, QStringLiteral("window-restore"), FColors::primaryTextColor);
    // Room for the close button is taken from the title only while the button shows. In a row 280
    // wide the glyph starts at 254, so the title runs from 8 to 246 (238 px) when not hovered and
    // from 32 to 246 (214 px) when hovered, with the elision following the width.
    const int left = close_->isVisible() ? 8 + 18 + 6 : 8;
    const QRect text(left, 0, int(glyph.left()) - 8 - left, height());
    p.setFont(appFont(14));
    p.setPen(FColors::primaryTextColor);
    // Right beside the glyph: a painter of a right-to-left row reads a plain "right" as its start,
    // which it draws at the left end.
    p.drawText(text, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter,
               p.fontMetrics().elidedText(title(), Qt::ElideRight, text.width()));
  }

 private:
  QPointer<WindowEntry> entry_;
  std::function<void()> onTap_;
  QToolButton* close_;
};

// The white box of the mode selector: a drop-down arrow and the mode, a grey line on its left.
class ModeBox : public QWidget {
 public:
  // The mode is passed as a function and read at each paint, so the box holds no copy that could
  // drift from the bar's searchMode_; after a change an update() is enough.
  ModeBox(std::function<QString()> mode, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), mode_(std::move(mode)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("taskbarModeBox"));
    setFixedSize(100, 43);
    setToolTip(QStringLiteral("محدوده جستجو"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, 1, height()), kGrey);
    const QRectF arrow(6, (height() - 24) / 2.0, 24, 24);
    FIcons::paint(p, arrow, QStringLiteral("menu-down"), kGrey600);
    p.setFont(appFont(14));
    p.setPen(QColor(0, 0, 0, 222));
    // With the width of 100 the arrow covers 6 to 30, and the text box runs from 32 for 60 px,
    // ending at 92 and leaving 8 px free on the right.
    p.drawText(QRect(int(arrow.right()) + 2, 0, width() - int(arrow.right()) - 10, height()),
               Qt::AlignRight | Qt::AlignVCenter, mode_());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<QString()> mode_;
  std::function<void()> onTap_;
};

// The overflow button: vertical dots in a bordered white box and a red badge with the count.
class OverflowButton : public QWidget {
 public:
  // The count is fixed for the life of the button. A different number of hidden windows is shown
  // by building a new button in Taskbar::rebuildControls.
  OverflowButton(int count, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), count_(count), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("taskbarOverflow"));
    setFixedSize(40, 43);
    setToolTip(QStringLiteral("پنجره\u200Cهای بیشتر"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
  }
  int count() const { return count_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(kGrey);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    FIcons::paint(p, QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24), QStringLiteral("dots-vertical"),
                  QColor(0, 0, 0, 222));
    // In the 40 px wide button this puts the badge at x 20 to 36 and y 4 to 20, over the upper
    // right part of the dots. It is painted after them so that it lies on top.
    const QRectF badge(width() - 4 - 16, 4, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kRedAccent);
    p.drawEllipse(badge);
    p.setPen(Qt::white);
    p.setFont(appFont(10));
    p.drawText(badge, Qt::AlignCenter, QString::number(count_));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  int count_;
  std::function<void()> onTap_;
};

// A glyph alone on the bar: its name is the tooltip and what a screen reader says.
// Taken by Enter as by Space, as the other controls reached by Tab are.
class BarButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
      click();
      return;
    }
    QToolButton::keyPressEvent(event);
  }
};

// The accessible name repeats the tooltip because the button carries no text. The icon is rendered
// for the parent's pixel ratio, and the name goes through taskbarGlyph, so iconName has to be a
// key of that table to give a glyph.
QToolButton* iconButton(const QString& objectName, const QString& iconName, const QString& name, QWidget* parent) {
  auto* button = new BarButton(parent);
  button->setObjectName(objectName);
  button->setToolTip(name);
  button->setAccessibleName(name);
  button->setIcon(FIcons::pixmap(taskbarGlyph(iconName), FColors::tertiaryIconColor, 24, parent->devicePixelRatioF()));
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(40, 45);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                       "QToolButton:hover{background:rgba(255,255,255,30);}"));
  return button;
}

}  // namespace

// Translates the program's own icon names into the glyph names FIcons draws. An unknown name gives
// an empty string, which WindowTaskbarButton::paintEvent takes to mean "no icon". The table is
// static, so it is built on the first call and shared afterwards.
QString taskbarGlyph(const QString& iconName) {
  static const QHash<QString, QString> table{
      {QStringLiteral("notePlus"), QStringLiteral("note-plus")},
      {QStringLiteral("accountPlus"), QStringLiteral("account-plus")},
      {QStringLiteral("wardrobe"), QStringLiteral("wardrobe")},
      {QStringLiteral("map"), QStringLiteral("map")},
      {QStringLiteral("filter"), QStringLiteral("filter")},
      {QStringLiteral("search"), QStringLiteral("magnify")},
      {QStringLiteral("instagram"), QStringLiteral("instagram")},
      {QStringLiteral("edit"), QStringLiteral("pencil")},
      {QStringLiteral("noteFile"), QStringLiteral("message-bulleted")},
      {QStringLiteral("print"), QStringLiteral("printer")},
      {QStringLiteral("attachment"), QStringLiteral("attachment")},
      {QStringLiteral("clipboardAccount"), QStringLiteral("clipboard-account")},
      {QStringLiteral("rentDue"), QStringLiteral("update")},
      {QStringLiteral("notes"), QStringLiteral("calendar-text")},
      {QStringLiteral("colleagues"), QStringLiteral("handshake")},
      {QStringLiteral("messages"), QStringLiteral("chat-sleep")},
      {QStringLiteral("my_agency"), QStringLiteral("store")},
      {QStringLiteral("channel"), QStringLiteral("television-classic")},
      {QStringLiteral("myFiles"), QStringLiteral("folder-account")},
      {QStringLiteral("pinFiles"), QStringLiteral("pin")},
      {QStringLiteral("hashtags"), QStringLiteral("pound-box")},
      {QStringLiteral("districts"), QStringLiteral("map")},
      {QStringLiteral("draftFiles"), QStringLiteral("notebook-edit")},
      {QStringLiteral("report"), QStringLiteral("file-chart")},
      {QStringLiteral("settings"), QStringLiteral("application-settings-outline")},
      {QStringLiteral("sms"), QStringLiteral("message-text")},
      {QStringLiteral("oldFiles"), QStringLiteral("history")},
      {QStringLiteral("profile"), QStringLiteral("account-circle")},
  };
  return table.value(iconName);
}

namespace quick {

void openNewFile(QWidget* context, repository::ApplicationRepository* repository) {
  openFile(context, repository, 0, QStringLiteral("فایل ملکی"), QStringLiteral("notePlus"));
}

void openNewRequest(QWidget* context, repository::ApplicationRepository* repository) {
  openFile(context, repository, 1, QStringLiteral("فایل متقاضی"), QStringLiteral("accountPlus"));
}

// Unlike the new-file actions, this one needs a user model: without one, or below manager level,
// it returns silently. The bar hides its button by the same test, but the function checks again
// since it can be called from elsewhere.
void addShelves(QWidget* context, repository::ApplicationRepository* repository) {
  const auto user = userOf(repositoryFor(context, repository));
  if (!user || !user->isManagerLevel()) return;
  Utility::pushPage2(context, QStringLiteral("کمد جدید"), QStringLiteral("shelves"), QStringLiteral("icon"),
                     QStringLiteral("wardrobe"), queryOf(QStringLiteral("{}")));
}

void startFilter(QWidget* context) {
  // Each inner pair starts with a string, so the braces build an object rather than an array.
  // Json::array() states outright that "filters" is an empty list; a bare {} there would become
  // null.
  const Json model{{"filters", Json::array()}, {"can_change_trade", true}, {"return_results", false}};
  Utility::pushPage2(context, QStringLiteral("فیلتر"), QStringLiteral("filter"), QStringLiteral("icon"),
                     QStringLiteral("filter"), queryOf(jsonText(model)));
}

void openNewMap(QWidget* context) {
  Utility::pushPage2(context, QStringLiteral("نقشه"), QStringLiteral("map"), QStringLiteral("icon"),
                     QStringLiteral("map"), queryOf(QStringLiteral("{}")));
}

// Builds the model for the result list from the trimmed text, which goes both into the
// quick_search filter and into the quoted page title: "  abc " searches for abc and shows "abc".
// It is separate from search() so that the JSON can be had without opening a page.
QString searchResultsModel(const QString& text) {
  const QString query = text.trimmed();
  FileListOpenModel model;
  model.filters = {localdb::FilterModel("quick_search", localdb::FilterValueModel(query.toStdString())),
                   localdb::FilterModel("trade_ref", localdb::FilterValueModel("1", "16"))};
  model.pageTitle = (QStringLiteral("نتایج جستجو \"") + query + QLatin1Char('"')).toStdString();
  model.removeWhenDelete = true;
  model.isFiltered = true;
  model.emptyAnimation = FileListOpenModel::placeholder("empty_search.webp");
  return model.toJsonText();
}

void search(const QString& text, QWidget* context) {
  Utility::pushPage2(context, QStringLiteral("نتایج جستجو"), QStringLiteral("file_list"), QStringLiteral("icon"),
                     QStringLiteral("search"), queryOf(searchResultsModel(text)));
}

// The same routine as the advanced search's, opened in a window of its own.
void findByCode(CodeSearch::Kind kind, const QString& text, QWidget* context,
                repository::ApplicationRepository* repository) {
  // find returns a variant: either a QString notice for the user or a Target naming the page to
  // open. A notice ends the action with a snack message and no window, so std::get below is
  // reached just when a Target is held.
  const auto found = CodeSearch::find(kind, text, repositoryFor(context, repository));
  if (const QString* notice = std::get_if<QString>(&found)) {
    Utility::showSnack(*notice);
    return;
  }
  const auto& target = std::get<CodeSearch::Target>(found);
  // A hit on one file goes to its details page, with an "image" icon; other routes get the search
  // glyph.
  const bool details = target.route == QLatin1String("file_details");
  Utility::pushPage2(context, QStringLiteral("جستجوی ") + text, target.route,
                     details ? QStringLiteral("image") : QStringLiteral("icon"),
                     details ? QStringLiteral("file_details") : QStringLiteral("search"), target.params);
}

void findByAutoCode(const QString& text, QWidget* context, repository::ApplicationRepository* repository) {
  findByCode(CodeSearch::Kind::autoCode, text, context, repository);
}

void findByManualCode(const QString& text, QWidget* context) {
  // Takes no repository of its own: the null makes repositoryFor look one up from the context
  // widget.
  findByCode(CodeSearch::Kind::manualCode, text, context, nullptr);
}

}  // namespace quick

// --- WindowTaskbarButton ---

WindowTaskbarButton::WindowTaskbarButton(WindowEntry* entry, WindowManagerTaskbar& manager, QWidget* parent)
    : QWidget(parent), entry_(entry), manager_(manager) {
  setObjectName(QStringLiteral("taskbarButton_") + entry->id);
  setLayoutDirection(Qt::RightToLeft);
  setFixedSize(buttonWidth, Taskbar::barHeight);
  setToolTip(entry->title);
  setCursor(Qt::PointingHandCursor);
  // An entry may have no router. Where there is one, a change of location repaints the button, so
  // that a title or icon changed with the page is picked up by paintEvent, which reads both from
  // the entry.
  if (Router* router = entry->router()) connect(router, &Router::locationChanged, this, [this] { update(); });
}

// A window that is being minimised no longer counts as active, even while the manager still names
// it so. Its button loses the highlight at once, and a click during the animation activates the
// window instead of starting a second minimise.
bool WindowTaskbarButton::isShownActive() const {
  return entry_ && entry_->id == manager_.activeWindowId() && !entry_->isMinimizing;
}

// The centre of the button in the coordinates of the top-level window. Both the minimise call in
// mouseReleaseEvent and the hook at the top of the file hand this point on as the place a window
// shrinks into.
QPointF WindowTaskbarButton::anchor() const {
  const QWidget* top = window();
  return QPointF(mapTo(top, QPoint(0, 0))) + QPointF(width() / 2.0, height() / 2.0);
}

void WindowTaskbarButton::paintEvent(QPaintEvent*) {
  if (!entry_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool active = isShownActive();
  if (active) p.fillRect(rect(), QColor(0, 0, 0, 115));
  p.fillRect(QRect(0, height() - 3, width(), 3), QColor(255, 255, 255, 179));
  // The icon at the left end, the title filling the rest from the right.
  const int pad = 5;
  int iconWidth = 0;
  if (entry_->iconKind == QLatin1String("icon")) {
    const QString glyph = taskbarGlyph(entry_->iconName);
    if (!glyph.isEmpty()) {
      iconWidth = 24;
      FIcons::paint(p, QRectF(pad, (height() - 24) / 2.0, 24, 24), glyph,
                    active ? QColor(Qt::white) : QColor(255, 255, 255, 77));
    }
  } else {
    // Kinds other than "icon" are loaded as a picture. It is scaled to 27 px in height and drawn
    // at most 40 px wide: a 100 by 50 image becomes 54 by 27 and is then fitted into 40 by 27. If
    // the image cannot be loaded, iconWidth stays 0.
    const QPixmap image(Utility::getTaskbarIconDrawable(entry_->iconKind, entry_->iconName));
    if (!image.isNull()) {
      const QPixmap scaled = image.scaledToHeight(27, Qt::SmoothTransformation);
      iconWidth = std::min(scaled.width(), 40);
      p.drawPixmap(QRect(pad, (height() - 27) / 2, iconWidth, 27), scaled);
    }
  }
  // The 4 px gap is added only beside a real icon: with a 24 px glyph the title starts at 5 + 24 +
  // 4 = 33, without an icon at 5. The text's box also ends 3 px above the bottom, clear of the
  // light strip.
  const int left = pad + iconWidth + (iconWidth ? 4 : 0);
  const QRect text(left, 0, width() - pad - left, height() - 3);
  p.setFont(appFont(13));
  p.setPen(active ? QColor(Qt::white) : QColor(255, 255, 255, 179));
  const QFontMetrics metrics(p.font());
  p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(entry_->title, Qt::ElideRight, text.width()));
}

// Middle and right button act on the press, the left one on the release. Each accepted press stays
// with this button; passed on to the bar, a left press would begin a drag and a right press would
// change the colour.
void WindowTaskbarButton::mousePressEvent(QMouseEvent* event) {
  if (!entry_) return;
  if (event->buttons() & Qt::MiddleButton) {
    manager_.closeWindow(entry_->id);
    return;
  }
  if (event->button() == Qt::RightButton) {
    showCloseCard();
    return;
  }
  event->accept();
}

// Toggles the window: the button of the one shown active minimises it toward this button, any
// other button brings its window forward. A release outside the button does nothing.
void WindowTaskbarButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!entry_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (isShownActive()) manager_.startMinimizeWindow(entry_->id, anchor());
  else manager_.activateWindow(entry_->id);
}

bool WindowTaskbarButton::event(QEvent* event) {
  // The title can change after the button was built, so it is copied into the tooltip just before
  // the base class shows it.
  if (event->type() == QEvent::ToolTip && entry_) setToolTip(entry_->title);
  return QWidget::event(event);
}

// Lays a Barrier over the window and puts a one-row card on it for closing this window. Returns
// the card, or null when the entry is gone. The card belongs to the barrier and goes away with it.
QWidget* WindowTaskbarButton::showCloseCard() {
  if (!entry_) return nullptr;
  auto* barrier = new Barrier(this);
  auto* card = new TaskbarCard(barrier, true);
  card->setObjectName(QStringLiteral("taskbarCloseCard"));
  card->setLayoutDirection(Qt::RightToLeft);
  card->setFixedSize(130, 50);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  auto* item = new MenuRowButton(QStringLiteral("بستن پنجره"), QColor(0, 0, 0, 222), card);
  item->setObjectName(QStringLiteral("taskbarCloseWindow"));
  // MenuRowButton fixes its height at 48. Both limits are lifted again so that the single row can
  // stretch over the card's full 50 px.
  item->setMinimumHeight(0);
  item->setMaximumHeight(QWIDGETSIZE_MAX);
  item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column->addWidget(item);
  barrier->card = card;
  // Over the button's left edge, just above the bar, sliding up from below.
  const QPoint left = mapTo(barrier->parentWidget(), QPoint(0, 0));
  // Works in the barrier's coordinates and takes the bar to lie along the bottom of the window.
  // The card starts with its top at the bar's upper edge and rises by its own height of 50.
  const QPoint end(left.x(), barrier->height() - Taskbar::barHeight - card->height());
  auto* slide = new QPropertyAnimation(card, "pos", card);
  slide->setDuration(300);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setStartValue(QPoint(end.x(), barrier->height() - Taskbar::barHeight));
  slide->setEndValue(end);
  // The card is put at its starting place before it is shown; otherwise it could flash at the
  // barrier's top left corner until the first animation step.
  card->move(slide->startValue().toPoint());
  card->show();
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  connect(item, &QPushButton::clicked, barrier, [barrier, this] {
    const QString id = entry_ ? entry_->id : QString();
    barrier->close();
    if (!id.isEmpty()) manager_.closeWindow(id);
  });
  return card;
}

// --- Taskbar ---

const QStringList& Taskbar::modes() {
  static const QStringList list{QStringLiteral("همه"), QStringLiteral("کد"), QStringLiteral("شناسه")};
  return list;
}

// How many whole button cells fit beside the controls. Room for 3.9 cells gives 3, and controls
// wider than the bar give 0 rather than a negative count. Both layoutButtons and overflowWindows
// use it, which keeps the two lists complementary.
int Taskbar::buttonCount(double width, double controlsWidth) {
  return std::max(0, int(std::floor(std::max(0.0, width - controlsWidth) / WindowTaskbarButton::cellWidth)));
}

Taskbar::Taskbar(WindowManagerTaskbar& manager, QWidget* parent, repository::ApplicationRepository* repository)
    : QWidget(parent), manager_(manager), repository_(repository), searchMode_(modes().front()) {
  setObjectName(QStringLiteral("taskbar"));
  setLayoutDirection(Qt::RightToLeft);
  setFixedHeight(barHeight);
  // Registers this bar as the one the anchor hook asks for button positions.
  Statics::taskbarKey = this;
  // Set before the first paint, so the bar starts in its stored colour without a fade; later
  // changes arrive through the animation's valueChanged.
  shownColor_ = backgroundColor();
  colorAnimation_.setDuration(200);
  connect(&colorAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shownColor_ = value.value<QColor>();
    update();
  });

  buttonArea_ = new QWidget(this);
  buttonArea_->setObjectName(QStringLiteral("taskbarButtons"));
  controls_ = new QWidget(this);
  controls_->setObjectName(QStringLiteral("taskbarControls"));
  controls_->setLayoutDirection(Qt::RightToLeft);
  controlsRow_ = new QHBoxLayout(controls_);
  controlsRow_->setContentsMargins(0, 1, 0, 1);
  controlsRow_->setSpacing(0);

  searchField_ = new QLineEdit(this);
  searchField_->setObjectName(QStringLiteral("taskbarSearch"));
  searchField_->setFixedSize(200, 43);
  searchField_->setLayoutDirection(Qt::RightToLeft);
  searchField_->setPlaceholderText(QStringLiteral("جستجوی سریع..."));
  searchField_->setFont(appFont(14));
  searchField_->setStyleSheet(QStringLiteral("QLineEdit{background:white;color:black;border:none;padding:0 8px;}"));
  QPalette pal = searchField_->palette();
  pal.setColor(QPalette::PlaceholderText, kGrey);
  searchField_->setPalette(pal);
  QAction* history = searchField_->addAction(FIcons::pixmap(QStringLiteral("history"), kGrey600, 20, devicePixelRatioF()),
                                             QLineEdit::TrailingPosition);
  history->setObjectName(QStringLiteral("taskbarHistory"));
  history->setText(QStringLiteral("تاریخچه جستجو"));
  history->setToolTip(history->text());
  connect(history, &QAction::triggered, this, &Taskbar::showHistory);
  connect(searchField_, &QLineEdit::returnPressed, this, [this] { handleSearch(searchField_->text()); });
  // In the code mode only ASCII digits get in, whether typed or pasted.
  connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // setText does not emit textEdited, so replacing the text here cannot call this handler again.
    // The caret moves back by the number of characters dropped: typing "a" into "12" after the 1
    // gives "1a2" with the caret at 2, which becomes "12" with the caret at 1. The clamp keeps it
    // within the shortened text.
    if (searchMode_ != modes().at(1)) return;
    QString digits;
    for (QChar c : text)
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits == text) return;
    const int cursor = searchField_->cursorPosition() - int(text.size() - digits.size());
    searchField_->setText(digits);
    searchField_->setCursorPosition(std::clamp(cursor, 0, int(digits.size())));
  });
  searchField_->installEventFilter(this);

  connect(&manager_, &WindowManagerTaskbar::changed, this, &Taskbar::rebuild);
  rebuild();
}

Taskbar::~Taskbar() = default;

// Looked up on each call and not cached, so a repository that the widget tree provides later is
// found too. The const_cast is there because repositoryFor takes a non-const widget.
repository::ApplicationRepository* Taskbar::repository() const { return repositoryFor(const_cast<Taskbar*>(this), repository_); }

std::optional<localdb::UserModel> Taskbar::userModel() const { return userOf(repository()); }

QColor Taskbar::backgroundColor() const {
  return Utility::darkenColor(Utility::getFolvanColor(Statics::taskbarColorIndex), 0.4);
}

// A text that is not one of modes() is ignored. The digits hint only suggests a keyboard to the
// input method; the textEdited handler is what keeps other characters out. modeBox_ is null while
// the controls are being rebuilt, hence the test.
void Taskbar::setSearchMode(const QString& mode) {
  if (!modes().contains(mode)) return;
  searchMode_ = mode;
  const bool code = mode == modes().at(1);
  searchField_->setInputMethodHints(code ? Qt::ImhDigitsOnly : Qt::ImhNone);
  if (modeBox_) modeBox_->update();
}

// Leaves out buttons that have already been destroyed. The rest keep the order of the manager's
// windows, which the index in the anchor hook relies on.
QList<WindowTaskbarButton*> Taskbar::buttons() const {
  QList<WindowTaskbarButton*> list;
  for (const auto& b : buttons_)
    if (b) list << b;
  return list;
}

WindowTaskbarButton* Taskbar::buttonOf(const QString& windowId) const {
  for (WindowTaskbarButton* b : buttons())
    if (b->entry() && b->entry()->id == windowId) return b;
  return nullptr;
}

// The windows left without a button, in the manager's order and without the desktop. With room for
// 3 and 5 windows open, indexes 3 and 4 are returned. The skip and the count must match
// layoutButtons, or a window could appear twice or nowhere.
QList<WindowEntry*> Taskbar::overflowWindows() const {
  QList<WindowEntry*> rest;
  const int n = buttonCount(width(), controlsWidth_);
  int i = 0;
  for (const auto& w : manager_.windows()) {
    if (w->id == QLatin1String("desktop")) continue;
    if (i++ >= n) rest << w.get();
  }
  return rest;
}

// The controls come first because layoutButtons places itself by their size. The measurement waits
// for the next turn of the event loop, when the new row has settled, and may ask for another
// rebuild.
void Taskbar::rebuild() {
  rebuildControls();
  layoutButtons();
  QTimer::singleShot(0, this, &Taskbar::updateControlsWidth);
}

void Taskbar::rebuildControls() {
  // Everything but the search box is built anew; the box keeps its text and caret.
  searchField_->setParent(this);
  while (QLayoutItem* item = controlsRow_->takeAt(0)) {
    // Deleted later, not at once: a rebuild can be set off from inside a click on one of these
    // widgets, which must outlive its own handler. Hiding takes the old widget off the screen
    // meanwhile.
    if (QWidget* w = item->widget(); w && w != searchField_) w->deleteLater(), w->hide();
    delete item;
  }
  modeBox_ = nullptr;
  overflowButton_ = nullptr;
  // Rebuilds are frequent, so the handler is registered once per bus; heardBus_ remembers which.
  // If another repository with another bus turns up, the bar registers there as well. The address
  // in the name keeps the names of two bars apart.
  if (repository::ApplicationRepository* root = repository(); root && heardBus_ != &root->bus()) {
    heardBus_ = &root->bus();
    // A change of the signed-in member's rights shows at once on the buttons it decides.
    root->bus().registerHandler(
        "account_notify", "taskbar-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)),
        [this](const broadcast::EventBus::Json&) { rebuild(); }, this);
  }
  const auto user = userModel();
  // What one account typed is not offered to the next: the box starts empty after a sign-out.
  const std::int64_t who = user ? user->user.id : 0;
  if (searchUser_ && *searchUser_ != who) searchField_->clear();
  searchUser_ = who;
  const auto add = [this](QWidget* w) {
    controlsRow_->addWidget(w);
    w->show();
  };
  QToolButton* b = iconButton(QStringLiteral("taskbarNewFile"), QStringLiteral("notePlus"), QStringLiteral("فایل ملکی"), controls_);
  connect(b, &QToolButton::clicked, this, [this] { quick::openNewFile(this, repository()); });
  add(b);
  b = iconButton(QStringLiteral("taskbarNewRequest"), QStringLiteral("accountPlus"), QStringLiteral("فایل متقاضی"),
                 controls_);
  connect(b, &QToolButton::clicked, this, [this] { quick::openNewRequest(this, repository()); });
  add(b);
  // The shelf and filter buttons depend on the user's rights and are left out without a user
  // model. Since the row is rebuilt on an account notice, they come and go without a restart.
  if (user && user->isManagerLevel()) {
    b = iconButton(QStringLiteral("taskbarNewShelf"), QStringLiteral("wardrobe"), QStringLiteral("کمد جدید"), controls_);
    connect(b, &QToolButton::clicked, this, [this] { quick::addShelves(this, repository()); });
    add(b);
  }
  if (user && user->canUseAdvancedSearch()) {
    b = iconButton(QStringLiteral("taskbarFilter"), QStringLiteral("filter"), QStringLiteral("فیلتر"), controls_);
    connect(b, &QToolButton::clicked, this, [this] { quick::startFilter(this); });
    add(b);
  }
  b = iconButton(QStringLiteral("taskbarMap"), QStringLiteral("map"), QStringLiteral("نقشه"), controls_);
  connect(b, &QToolButton::clicked, this, [this] { quick::openNewMap(this); });
  add(b);
  controlsRow_->addSpacing(8);
  modeBox_ = new ModeBox([this] { return searchMode_; }, [this] { showModeMenu(); }, controls_);
  add(modeBox_);
  // setParent hides a widget, so the box has to be shown again after each move.
  searchField_->setParent(controls_);
  searchField_->show();
  add(searchField_);
  // Counted with the controls width stored so far. The overflow button itself widens the row,
  // which updateControlsWidth notices afterwards and answers with a rebuild that counts again.
  const int hidden = int(overflowWindows().size());
  if (hidden > 0) {
    overflowButton_ = new OverflowButton(hidden, [this] { showOverflowMenu(); }, controls_);
    add(overflowButton_);
  }
  controls_->adjustSize();
}

void Taskbar::layoutButtons() {
  // The geometry uses the fresh size of the row, while the number of buttons uses the stored
  // controlsWidth_. The two can differ for one turn of the event loop, until updateControlsWidth
  // brings them together.
  const QSize controlsSize = controls_->sizeHint();
  controls_->setGeometry(width() - controlsSize.width(), 0, controlsSize.width(), barHeight);
  buttonArea_->setGeometry(0, 0, std::max(0, width() - controlsSize.width()), barHeight);
  // As with the controls, deletion is deferred because a button's own click can lead here through
  // the manager's changed signal.
  for (auto& b : buttons_)
    if (b) b->deleteLater(), b->hide();
  buttons_.clear();
  const int n = buttonCount(width(), controlsWidth_);
  int i = 0;
  for (const auto& w : manager_.windows()) {
    if (w->id == QLatin1String("desktop")) continue;
    if (i >= n) break;
    // From the left edge toward the right; the buttons beyond the area are clipped by it.
    auto* button = new WindowTaskbarButton(w.get(), manager_, buttonArea_);
    button->move(i * WindowTaskbarButton::cellWidth + 5, 0);
    button->show();
    buttons_ << button;
    ++i;
  }
}

// Ends the cycle of rebuild and measure. With 440 stored and 480 measured, the new width is stored
// and the bar rebuilt; the next pass finds 480 against 480 and stops. The tolerance of half a
// pixel keeps rounding from starting another round.
void Taskbar::updateControlsWidth() {
  const double measured = controls_->sizeHint().width();
  if (std::abs(measured - controlsWidth_) <= 0.5) return;
  controlsWidth_ = measured;
  rebuild();
}

void Taskbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuild();
}

void Taskbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), shownColor_);
}

// Steps through 21 colours, index 20 being followed by 0. The fade starts from the colour now on
// screen, so a change in the middle of a fade does not jump. stop() is needed because start() has
// no effect on a running animation. If storing the index fails, that is logged and the new colour
// still applies.
void Taskbar::cycleColor() {
  Statics::taskbarColorIndex = (Statics::taskbarColorIndex + 1) % 21;
  colorAnimation_.stop();
  colorAnimation_.setStartValue(shownColor_);
  colorAnimation_.setEndValue(backgroundColor());
  colorAnimation_.start();
  if (repository::ApplicationRepository* repo = repository()) {
    try {
      repo->folvanDatabase().config().setTaskbarColor(Statics::taskbarColorIndex);
    } catch (const std::exception& e) {
      qCDebug(lcTaskbar) << "taskbar colour not stored:" << e.what();
    }
  }
  rebuild();
}

// A right click changes the colour at once. A left press starts a drag and records its first
// sample at time 0; whether it was a swipe is decided on release.
void Taskbar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    cycleColor();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    dragSamples_.clear();
    dragClock_.start();
    dragSamples_.emplace_back(0, event->globalPosition().x());
  }
}

void Taskbar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const qint64 now = dragClock_.elapsed();
  dragSamples_.emplace_back(now, event->globalPosition().x());
  while (dragSamples_.size() > 2 && now - dragSamples_.front().first > 100) dragSamples_.pop_front();
}

void Taskbar::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  const qint64 now = dragClock_.elapsed();
  dragSamples_.emplace_back(now, event->globalPosition().x());
  // Only the last 100 ms count toward the speed of the release.
  while (dragSamples_.size() > 2 && now - dragSamples_.front().first > 100) dragSamples_.pop_front();
  const auto& [t0, x0] = dragSamples_.front();
  const auto& [t1, x1] = dragSamples_.back();
  // At least 1 ms is assumed, so two samples within the same millisecond cannot divide by zero.
  const double seconds = std::max<qint64>(t1 - t0, 1) / 1000.0;
  const double velocity = (x1 - x0) / seconds;
  // Only a quick swipe to the left changes the colour: 40 px to the left in 100 ms is -400 px/s
  // and counts, 20 px in the same time is -200 and does not.
  if (x1 != x0 && velocity < -300) cycleColor();
  dragSamples_.clear();
}

bool Taskbar::eventFilter(QObject* watched, QEvent* event) {
  // The search box's right click is its own (the edit menu), not the bar's.
  if (watched == searchField_ && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) mouse->accept();
  }
  return QWidget::eventFilter(watched, event);
}

// Reached by Enter in the box and by a pick from the history. Blank text is neither stored nor
// searched; other text is added to the history before the current mode chooses the kind of search.
void Taskbar::handleSearch(const QString& text) {
  const QString query = text.trimmed();
  if (query.isEmpty()) return;
  SearchHistory::addQuery(query);
  if (searchMode_ == modes().at(0)) quick::search(query, this);
  else if (searchMode_ == modes().at(1)) quick::findByAutoCode(query, this, repository());
  else quick::findByManualCode(query, this);
}

void Taskbar::showHistory() {
  SearchHistory::showAnchoredHistory(searchField_, [this](const QString& entry) {
    searchField_->setText(entry);
    searchField_->setCursorPosition(int(entry.size()));
    handleSearch(entry);
  });
}

// Opens the list of modes above the mode box and returns its card. A pick closes the barrier and
// goes through setSearchMode, which also refreshes the box.
QWidget* Taskbar::showModeMenu() {
  auto* barrier = new Barrier(this);
  auto* card = new TaskbarCard(barrier, false);
  card->setObjectName(QStringLiteral("taskbarModeMenu"));
  card->setLayoutDirection(Qt::RightToLeft);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(0);
  for (const QString& mode : modes()) {
    auto* item = new MenuRowButton(mode, FColors::primaryTextColor, card);
    item->setObjectName(QStringLiteral("taskbarMode_") + QString::number(modes().indexOf(mode)));
    connect(item, &QPushButton::clicked, barrier, [this, barrier, mode] {
      barrier->close();
      setSearchMode(mode);
    });
    column->addWidget(item);
  }
  // The card is at least 120 wide, more than the 100 of the box, and is lined up with the box's
  // right edge: a box at x 600 ends at 700, so the card starts at 580. adjustSize must run before
  // the move, which needs the final height.
  card->setFixedWidth(std::max(modeBox_ ? modeBox_->width() : 100, 120));
  card->adjustSize();
  barrier->card = card;
  const QPoint box = modeBox_ ? modeBox_->mapTo(barrier->parentWidget(), QPoint(0, 0)) : QPoint(width() - 100, 0);
  const int right = box.x() + (modeBox_ ? modeBox_->width() : 100);
  card->move(right - card->width(), box.y() - card->height());
  card->show();
  return card;
}

// Returns the card, or null when no window is hidden. The list is taken once on opening; rows of
// closed windows are removed one at a time.
QWidget* Taskbar::showOverflowMenu() {
  const QList<WindowEntry*> rest = overflowWindows();
  if (rest.isEmpty()) return nullptr;
  auto* barrier = new Barrier(this);
  auto* card = new TaskbarCard(barrier, false);
  card->setObjectName(QStringLiteral("taskbarOverflowMenu"));
  card->setLayoutDirection(Qt::RightToLeft);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(0);
  barrier->card = card;
  // Run once on opening and again after each closed row, since the card then shrinks and must be
  // set back against the bar. It reads overflowButton_ afresh because closing a window may have
  // rebuilt the controls; with no such button left, it falls back to the bar's right end. The
  // clamps keep the card's top left corner inside the window.
  const auto place = [this, barrier, card] {
    card->adjustSize();
    const QPoint at = overflowButton_ ? overflowButton_->mapTo(barrier->parentWidget(), QPoint(0, 0))
                                      : mapTo(barrier->parentWidget(), QPoint(0, 0));
    const int right = overflowButton_ ? at.x() + overflowButton_->width() : width();
    card->move(std::max(0, right - card->width()), std::max(0, at.y() - card->height()));
  };
  // Rows of the windows as they were when the menu opened.
  for (WindowEntry* entry : rest) {
    // A window may be closed by other means while the menu is open; the guarded pointer turns a
    // click on its row into a plain close of the menu.
    QPointer<WindowEntry> guarded(entry);
    auto* row = new OverflowRow(
        entry,
        [this, barrier, guarded] {
          barrier->close();
          if (guarded) manager_.activateWindow(guarded->id);
        },
        {}, card);
    // Closing leaves the menu open without that row.
    QObject::connect(row->closeButton(), &QToolButton::clicked, row, [this, row, guarded, place] {
      if (guarded) manager_.closeWindow(guarded->id);
      row->hide();
      row->deleteLater();
      QTimer::singleShot(0, row->parentWidget(), place);
    });
    column->addWidget(row);
  }
  place();
  card->show();
  return card;
}

// --- AnimatedTaskbar ---

AnimatedTaskbar::AnimatedTaskbar(Taskbar* child, bool visible, QWidget* parent)
    : QWidget(parent), child_(child), visible_(visible), slide_(new AnimationController(durationMs, this)) {
  setObjectName(QStringLiteral("animatedTaskbar"));
  child_->setParent(this);
  connect(slide_, &AnimationController::ticked, this, &AnimatedTaskbar::place);
  place();
  if (visible_) QTimer::singleShot(0, this, [this] {
      if (visible_) slide_->forward();
    });
}

// How far the bar is pushed down, as a share of its height: 1 when the controller is at 0, 0 when
// it is at 1. The curve does most of the way early: halfway through, OutCubic gives 0.875 and the
// offset is 0.125, or 6 px of a 48 px bar.
double AnimatedTaskbar::offset() const {
  return 1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(slide_->value());
}

// Repeating the current state does nothing. On showing, place() makes the widget visible right
// away, still pushed down, and the slide follows; on hiding, it stays visible until the reversed
// slide has reached 0.
void AnimatedTaskbar::setVisibleFlag(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    QTimer::singleShot(0, this, [this] {
      if (visible_) slide_->forward();
    });
  } else {
    slide_->reverse();
  }
  place();
}

void AnimatedTaskbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Called on each animation tick, on a resize and on a change of the flag. The child keeps its full
// size and is only moved down, so this widget clips the part below its own edge.
void AnimatedTaskbar::place() {
  child_->setGeometry(0, int(std::round(offset() * height())), width(), height());
  // Fully away, it lets the window below have the mouse.
  setVisible(visible_ || slide_->value() > 0);
}

}  // namespace app
