#include "app/app/app.h"

#include <QCoreApplication>

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app/routes.h"
#include "app/app/window_host.h"
#include "repository/application_repository.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/widget/focus_ring.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/navigation/router.h"
#include "app/navigation/shell.h"
#include "app/navigation/window_manager_taskbar.h"
#include "platform/window_control.h"

namespace app {

namespace {
QPointer<App> theApp;

// Takes every router out of a frame that is going away, so the routers and their pages live on.
void detachRouters(QWidget* frame) {
  for (Router* router : frame->findChildren<Router*>(Qt::FindDirectChildrenOnly)) {
    router->hide();
    router->setParent(nullptr);
  }
  for (WindowScope* scope : frame->findChildren<WindowScope*>(Qt::FindDirectChildrenOnly)) {
    scope->hide();
    scope->setParent(nullptr);
  }
}
}  // namespace

App::App(repository::ApplicationRepository& repository, platform::WindowControl* windowControl, QWidget* parent)
    : QWidget(parent), repository_(repository), windowControl_(windowControl) {
  setObjectName(QStringLiteral("app"));
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  theApp = this;
  FocusRing::install();
  if (windowControl_) connect(windowControl_, &platform::WindowControl::closeRequested, this, &App::onCloseRequested);
  rebuild();
  // The server layer signed the account out (its session was refused or ended): whatever page
  // is open, the interface starts over and says why. Raised before this existed, it runs now.
  connect(&Statics::needReset(), &FlagNotifier::changed, this, [this](bool value) {
    if (value) QTimer::singleShot(0, this, &App::onSignedOut);
  });
  if (Statics::needReset().value()) QTimer::singleShot(0, this, &App::onSignedOut);
}

QString App::signedOutMessage(broadcast::SignOutReason reason) {
  switch (reason) {
    case broadcast::SignOutReason::deactivated:
      return QStringLiteral(
          "مدیر مشاور املاک حساب شما را غیر فعال کرد.\n"
          "برای فعال شدن دوباره، با مدیر مشاور املاک تماس بگیرید.");
    case broadcast::SignOutReason::removed:
      return QStringLiteral(
          "مدیر مشاور املاک شما را از مشاور املاک حذف کرد.\n"
          "برای پیوستن دوباره، با مدیر مشاور املاک تماس بگیرید.");
    case broadcast::SignOutReason::sessionEnded:
      break;
  }
  return QStringLiteral(
      "نشست شما به پایان رسید و از حساب خارج شدید.\n"
      "برای ادامه، دوباره وارد حساب خود شوید.");
}

void App::onSignedOut() {
  if (!Statics::needReset().value() || closing_) return;
  Statics::needReset().setValue(false);
  Utility::reset(Utility::navigationContext());
  ConfirmBottomSheet notice;
  notice.title = QStringLiteral("از حساب خارج شدید");
  notice.message = signedOutMessage(repository_.takeSignOutReason());
  notice.confirmText = QStringLiteral("متوجه شدم");
  notice.confirmIcon = QStringLiteral("logout");
  notice.showCancel = false;
  notice.show(this);
}

App::~App() {
  if (view_) delete view_;
}

App* App::globalKey() { return theApp; }

void App::resetApp() {
  if (!theApp) return;
  theApp->rebuild();
}

repository::ApplicationRepository* App::repositoryOf(const QWidget* widget) {
  for (const QObject* o = widget; o; o = o->parent())
    if (auto* app = qobject_cast<const App*>(o)) return &app->repository();
  // Pages of a window live in the window's own widget until the frame takes them in.
  return theApp ? &theApp->repository() : nullptr;
}

namespace {
// The kit and navigation reach the application object through these, from the moment the
// library loads.
[[maybe_unused]] const bool appHooksInstalled = [] {
  shell::repositoryHook() = [](const QWidget* widget) { return App::repositoryOf(widget); };
  shell::programWindowHook() = []() -> QWidget* { return theApp ? theApp->window() : nullptr; };
  shell::pageGroundHook() = [] { return FColors::primaryBackground; };
  return true;
}();
}  // namespace

std::function<void(int)>& App::exitHandler() {
  static std::function<void(int)> handler = [](int code) { QCoreApplication::exit(code); };
  return handler;
}

void App::rebuild() {
  // Every page without a ground of its own shows this one: it follows a switch of day and night.
  setLiveColor(this, QPalette::Window, FColors::primaryBackground);
  if (view_) delete view_;
  // Every page is built anew; the routers keep their stacks.
  if (Statics::multiWindowsMode) {
    for (const auto& window : WindowManagerTaskbar::instance().windows())
      if (window->router()) window->router()->rebuildPages();
  } else if (Statics::routerKey) {
    Statics::routerKey->rebuildPages();
  }
  view_ = new AppView(this);
  layout()->addWidget(view_);
}

void App::onCloseRequested() { askToEnd(ExitAlert::closeTitle(), ExitAlert::closeQuestion()); }

void App::askToEnd(const QString& title, const QString& question) {
  if (closing_) return;
  const std::vector<UnsavedWork> unsaved = unsavedWork();
  const auto sending = [](const UnsavedWork& w) { return w.sending && w.sending(); };
  const auto keepable = std::count_if(unsaved.begin(), unsaved.end(),
                                      [&](const UnsavedWork& w) { return !sending(w) && w.keepable && w.keepable(); });
  const auto onItsWay = std::count_if(unsaved.begin(), unsaved.end(), sending);
  // Over the whole window, routes included: a dialog open (the lock's code) does not hold the
  // question back until it closes.
  auto* alert = new ExitAlert(window(), int(unsaved.size()), int(keepable), title, question, int(onItsWay));
  connect(alert, &ExitAlert::answered, this, [this](ExitAlert::Answer answer) {
    if (answer == ExitAlert::Answer::stay || closing_) return;
    // A draft refused (too many of them) keeps the program open with the reason shown.
    if (answer == ExitAlert::Answer::keepDrafts && !keepUnsaved(false)) return;
    closeNow();
  });
  alert->show();
}

void App::endBySignal() {
  if (!theApp) {
    exitHandler()(0);
    return;
  }
  if (theApp->closing_) return;
  // Nobody is there to be asked: what can be kept is kept.
  static_cast<void>(theApp->keepUnsaved(true));
  theApp->closeNow();
}

void App::keepWorkOnSignOut() {
  if (theApp && !theApp->closing_) static_cast<void>(theApp->keepUnsaved(true));
}

std::vector<UnsavedWork> App::unsavedWork() const {
  std::vector<const QWidget*> roots{window()};
  if (Statics::routerKey) roots.push_back(Statics::routerKey);
  for (const auto& entry : WindowManagerTaskbar::instance().windows())
    if (entry->router()) roots.push_back(entry->router());
  return app::unsavedWork(roots);
}

bool App::keepUnsaved(bool ending) {
  bool kept = true;
  for (const UnsavedWork& work : unsavedWork()) {
    // One on its way to the server is made there: a draft of it would be a second copy.
    if (work.sending && work.sending()) continue;
    if (work.keepable && work.keepable() && work.keep && !work.keep(ending)) kept = false;
  }
  return kept;
}

void App::closeNow() {
  closing_ = true;
  if (windowControl_) {
    windowControl_->setPreventClose(false);
    windowControl_->destroy();
  }
  exitHandler()(0);
}

AppView::AppView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appView"));
  setLayoutDirection(Qt::RightToLeft);
  if (Statics::multiWindowsMode) {
    windows_ = new WindowManagerWidget(this);
  } else {
    Router* router = singleWindowRouter();
    router->setParent(this);
    router->show();
  }
  layoutWindows();
}

AppView::~AppView() { detachRouters(this); }

void AppView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutWindows();
}

void AppView::layoutWindows() {
  if (!Statics::multiWindowsMode) {
    if (Statics::routerKey) Statics::routerKey->setGeometry(rect());
    return;
  }
  if (windows_) windows_->setGeometry(rect());
}

QString ExitAlert::unsavedText(int unsaved, int keepable, int sending) {
  QStringList lines;
  if (sending == 1) lines << QStringLiteral("فایلی در راه سرور است و ثبت آن هنوز پاسخ نگرفته است.");
  if (sending > 1) lines << QStringLiteral("%1 فایل در راه سرور است و ثبت آن ها هنوز پاسخ نگرفته است.").arg(sending);
  if (keepable == 1) lines << QStringLiteral("فایلی که در حال ثبت آن هستید هنوز ذخیره نشده است.");
  if (keepable > 1) lines << QStringLiteral("%1 فایلی که در حال ثبت آن ها هستید هنوز ذخیره نشده است.").arg(keepable);
  const int edits = unsaved - keepable - sending;
  if (edits == 1) lines << QStringLiteral("تغییرات فایلی که در حال ویرایش آن هستید هنوز ذخیره نشده است.");
  if (edits > 1) lines << QStringLiteral("تغییرات %1 فایلی که در حال ویرایش آن ها هستید هنوز ذخیره نشده است.").arg(edits);
  return lines.join(QLatin1Char('\n'));
}

const QString& ExitAlert::closeTitle() {
  static const QString text = QStringLiteral("تایید خروج");
  return text;
}

const QString& ExitAlert::closeQuestion() {
  static const QString text = QStringLiteral("آیا مطمئن هستید که می\u200Cخواهید برنامه را ببندید؟");
  return text;
}

ExitAlert::ExitAlert(QWidget* parent, int unsaved, int keepable, const QString& title, const QString& question,
                     int sending)
    : QWidget(parent) {
  setObjectName(QStringLiteral("exitAlert"));
  setProperty(ModalRoute::aboveRoutesProperty, true);
  setLayoutDirection(Qt::RightToLeft);
  setGeometry(parent->rect());
  parent->installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("exitAlertCard"));
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(24, 24, 24, 12);
  column->setSpacing(16);
  auto* heading = new QLabel(title, card_);
  heading->setFont(appFont(FontSize::large, QFont::Bold));
  QList<QLabel*> labels{heading};
  // What would be lost comes before the question.
  if (const QString lost = unsavedText(unsaved, keepable, sending); !lost.isEmpty()) {
    auto* warning = new QLabel(lost, card_);
    warning->setObjectName(QStringLiteral("exitAlertUnsaved"));
    warning->setFont(appFont(FontSize::medium, QFont::DemiBold));
    warning->setWordWrap(true);
    labels << warning;
  }
  auto* text = new QLabel(question, card_);
  text->setFont(appFont(FontSize::medium));
  text->setWordWrap(true);
  labels << text;
  for (QLabel* label : labels) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, FColors::primaryTextColor);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    column->addWidget(label);
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  const auto makeButton = [&](const QString& label, const char* name, Answer meaning) {
    auto* button = new QPushButton(label, card_);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(appFont(FontSize::medium, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1;padding:6px 14px;border:none;}"
                                         "QPushButton:hover{background:%2;border-radius:4px;}")
                              .arg(FColors::accent.name(), FColors::secondaryBackground.name()));
    // Never narrower than its words in the font it is drawn in.
    button->setMinimumWidth(QFontMetrics(button->font()).horizontalAdvance(label) + 2 * 14 + 8);
    connect(button, &QPushButton::clicked, this, [this, meaning] { answer(meaning); });
    buttons->addWidget(button);
  };
  // At the end of the row, in reading order: "خیر" first, then "بله" (or closing without the
  // files), then keeping them as drafts.
  makeButton(QStringLiteral("خیر"), "exitAlertNo", Answer::stay);
  makeButton(unsaved > 0 ? QStringLiteral("بستن بدون ذخیره") : QStringLiteral("بله"), "exitAlertYes", Answer::close);
  if (keepable > 0) makeButton(QStringLiteral("ذخیره در پیش نویس"), "exitAlertDraft", Answer::keepDrafts);
  column->addLayout(buttons);
  // Wide enough for every answer whole, as the window allows; as high as the wrapped lines need.
  const int room = qMax(280, parent->width() - 48);
  const int cardWidth = qMin(room, qMax(qMin(420, room), column->totalMinimumSize().width()));
  card_->setFixedSize(cardWidth, column->hasHeightForWidth() ? column->totalHeightForWidth(cardWidth)
                                                             : column->totalSizeHint().height());
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
  raise();
  setFocus();
}

void ExitAlert::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // One veil: over a dialog that already darkens the window only what is missing to the
  // question's own darkness is added.
  constexpr qreal kVeil = 138 / 255.0;
  const qreal below = ModalRoute::dimming(parentWidget());
  if (below < kVeil) p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 1 - (1 - kVeil) / (1 - below)));
  QPainterPath shape;
  shape.addRoundedRect(QRectF(card_->geometry()), 4, 4);
  p.fillPath(shape, FColors::secondaryBackground);
}

void ExitAlert::mousePressEvent(QMouseEvent* event) {
  if (!card_->geometry().contains(event->position().toPoint())) answer(Answer::stay);
}

void ExitAlert::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    answer(Answer::stay);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool ExitAlert::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
  }
  return QWidget::eventFilter(watched, event);
}

void ExitAlert::answer(Answer meaning) {
  if (answered_) return;
  answered_ = true;
  hide();
  deleteLater();
  emit answered(meaning);
}

namespace {
// What stands over every page of the program's window and answers the back action first: the
// top dialog or sheet, else the question before leaving.
QWidget* topOverlay() {
  App* app = App::globalKey();
  QWidget* window = app ? app->window() : nullptr;
  if (!window) return nullptr;
  if (ModalRoute* route = ModalRoute::top(window)) return route;
  for (ExitAlert* alert : window->findChildren<ExitAlert*>())
    if (alert->isVisible()) return alert;
  return nullptr;
}
}  // namespace

bool handleBackAction() {
  // An overlay takes it as its own Escape: a sheet closes unless it refuses, the question
  // is answered "no".
  if (QWidget* overlay = topOverlay()) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &escape);
    return true;
  }
  if (!Statics::multiWindowsMode) {
    if (backGuarded(Statics::routerKey)) return true;
    return Statics::routerKey && Statics::routerKey->pop();
  }
  // The active window's own router; the desktop window's too, whose pages (a profile the main
  // screen opened, for one) are left the same way.
  WindowEntry* window = currentWindow();
  if (!window) return false;
  if (backGuarded(window->router())) return true;
  if (window->router() && window->router()->pop()) return true;
  if (window->id != QLatin1String("desktop") && window->isOnInitialPage) {
    // The same question the window's close button asks comes first.
    const QString id = window->id;
    const auto close = [id] { WindowManagerTaskbar::instance().closeWindow(id); };
    if (!closeGuarded(window->router(), close)) close();
    return true;
  }
  return false;
}

}  // namespace app
