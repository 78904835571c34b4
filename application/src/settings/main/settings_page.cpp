/*
 * Builds the settings page: cards of menu rows, the action behind each row, and the about dialog.
 * SettingsPage makes the bloc, puts the view in a scaffold and adds the initial event last; the
 * bloc then reads the current user and emits a state, from which the view makes its cards anew. A
 * tapped row sends its numeric code to onMenuSelected, which opens a page, dialog or link, shares
 * a text, or offers the two resets. Both resets need a confirmation and end in finishReset. Links
 * are read from the deployment and the environment each time they are needed, and may be empty.
 */
#include "app/settings/main/settings_page.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>


#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/settings/dialog/export_dialogs.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "settings/settings_kit.h"

Q_LOGGING_CATEGORY(lcSettings, "folvan.app.settings")

namespace app {

namespace kit = settings_kit;

// ---- SettingsBloc ----

SettingsBloc::SettingsBloc(repository::ApplicationRepository& repository)
    : Bloc(SettingsState{}), repository_(repository) {
  // The user is read only when this event arrives, so a later change of his level reaches the
  // cards only through another SettingsInitialEvent.
  on<SettingsInitialEvent>([this](const SettingsInitialEvent&) {
    SettingsState next;
    next.status = SettingsStatus::normal;
    next.user = repository_.accountRepository().getCurrentUserModel();
    emitState(next);
  });
}

// ---- SettingsLinks ----

SettingsLinks SettingsLinks::current() {
  // Help, feedback and the support address can be built from the site host. Without a host, help
  // stays empty and the other two depend on their environment variables alone.
  const platform::Deployment& deployment = platform::Deployment::current();
  const QString host = deployment.siteHost;
  // An unset variable and one holding only spaces both read as empty, so both fall through to the
  // next choice below.
  const auto env = [](const char* name) { return qEnvironmentVariable(name).trimmed(); };
  SettingsLinks links;
  if (!host.isEmpty()) links.help = QUrl(QStringLiteral("https://") + host + QStringLiteral("/help"));
  links.terms = deployment.termsUrl;
  links.homePage = deployment.homePage;
  const QString feedback = env("FOLVAN_FEEDBACK_URL");
  // The order is the variable first, then the host, then an empty QUrl. The support address below
  // follows the same order.
  links.feedback = !feedback.isEmpty() ? QUrl(feedback)
                   : host.isEmpty()    ? QUrl()
                                       : QUrl(QStringLiteral("https://") + host + QStringLiteral("/feedback"));
  const QString email = env("FOLVAN_SUPPORT_EMAIL");
  links.supportEmail = !email.isEmpty() ? email : host.isEmpty() ? QString() : QStringLiteral("support@") + host;
  // The two Telegram links have no fallback from the host. An empty one makes the about dialog
  // leave its icon out.
  links.supportTelegram = QUrl(env("FOLVAN_SUPPORT_TELEGRAM"));
  links.newsTelegram = QUrl(env("FOLVAN_NEWS_TELEGRAM"));
  return links;
}

// ---- SettingsView ----

namespace {

// The code must match a case in onMenuSelected. Titles go through fromUtf8 because they are
// Persian text; icon names are plain Latin.
MenuModel row(const char* title, int code, const char* icon) {
  MenuModel model(QString::fromUtf8(title), code);
  model.icon = QString::fromLatin1(icon);
  return model;
}

// A card: its title, then its rows with a line between two of them.
class SectionCard : public kit::Card {
 public:
  // The layout goes onto the card itself, whose base class paints only the rounded ground. Widgets
  // added to it become the card's children and are deleted with it.
  SectionCard(const SettingsSection& section, const std::function<void(int)>& onSelected) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 5);
    column->setSpacing(0);
    column->addWidget(kit::text(section.title, 16, FColors::cardTitle, true));
    column->addSpacing(5);
    for (int i = 0; i < section.rows.size(); ++i) {
      // The line goes above each row but the first, so four rows get three lines and a single row
      // gets none.
      if (i > 0) column->addWidget(kit::divider());
      const MenuModel& model = section.rows[i];
      auto* item = new SimpleMenuWidget(model);
      // Copied out of the model because the section lives only while render runs, but the tap
      // comes later. A model without an id gives 0, for which onMenuSelected does nothing.
      const int code = model.id.value_or(0);
      item->setObjectName(SettingsView::rowName(code));
      item->setTapAction([onSelected, code] { onSelected(code); });
      column->addWidget(item);
    }
  }
};

// A round coloured icon that opens a link.
class LinkIcon : public QWidget {
 public:
  LinkIcon(QString icon, QColor color, std::function<void()> onTap)
      : icon_(std::move(icon)), color_(color), onTap_(std::move(onTap)) {
    // The square size makes the ellipse in paintEvent a circle, and the icon's rectangle there
    // relies on it: 14 + 28 + 14 = 56.
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
    FIcons::paint(p, QRectF(14, 14, 28, 28), icon_, Qt::white);
  }
  // Accepting the left press makes Qt send the matching release here. Other buttons are ignored
  // and pass on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the icon cancels the tap, as on an ordinary button.
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  QString icon_;
  QColor color_;
  std::function<void()> onTap_;
};

// Paints the logo centred in a strip 150 high. The image is looked up on each paint and not kept,
// so a repaint picks up whatever the lookup gives then.
class Logo : public QWidget {
 public:
  Logo() { setFixedHeight(150); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPixmap logo(UtilityLookups::getImage(QStringLiteral("general/img_logo")));
    // The image built into the program's resources is the second choice. If that fails too, the
    // strip stays blank but keeps its height.
    if (logo.isNull()) logo.load(QStringLiteral(":/folvan/image/general/img_logo.png"));
    if (logo.isNull()) return;
    // Scales up or down without distortion. A 300 x 300 image in a 500 x 150 strip becomes 150 x
    // 150 and is drawn at x = (500 - 150) / 2 = 175, y = 0.
    const QSize size = logo.size().scaled(this->size(), Qt::KeepAspectRatio);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), logo);
  }
};

}  // namespace

const QString& SettingsView::title() {
  static const QString text = QStringLiteral("تنظیمات");
  return text;
}

// The cards depend only on the user. With no user, or one below manager level, the account card
// holds just the Excel row; a manager gets codes 5, 7 and 8.
std::vector<SettingsSection> SettingsView::sections(const std::optional<localdb::UserModel>& user) {
  const bool manager = user && user->isManagerLevel();
  SettingsSection app{QStringLiteral("تنظیمات برنامه"),
                      {row("شخصی سازی فرم ثبت فایل", 1, "file-cog"), row("تنظیمات ظاهری", 2, "palette"),
                       row("قفل برنامه", 3, "lock"), row("راه اندازی مجدد", 4, "cog-refresh")}};
  SettingsSection account{QStringLiteral("تنظیمات حساب کاربری"), {}};
  if (manager) account.rows.push_back(row("دستگاه ها", 5, "cellphone-link"));
  account.rows.push_back(row("خروجی اکسل", 7, "file-excel"));
  if (manager) account.rows.push_back(row("خروجی vcf از دفترچه تلفن فولوان", 8, "account-arrow-right"));
  // The codes need not rise: the place in the list sets the order on screen, while the code only
  // picks the action.
  SettingsSection contact{QStringLiteral("ارتباط با فولوان"),
                          {row("راهنمای فولوان", 9, "calendar-question"), row("گزارش باگ و پیشنهادات", 13, "bug"),
                           row("درباره فولوان", 10, "information"), row("شرایط استفاده", 12, "gavel"),
                           row("پیشنهاد فولوان به همکاران", 11, "share-variant")}};
  // The order here also gives the cards their object names in render, settingsSection0 to
  // settingsSection2.
  return {app, account, contact};
}

QString SettingsView::invitationText(const QUrl& homePage) {
  return QStringLiteral(
             "همکار گرامی من از برنامه فولوان استفاده میکنم. برنامه فولوان جهت ثبت و مدیریت فایلهای مشاوران املاک "
             "طراحی شده است و به نوعی  یک دستیار هوشمند و همراه مشاور املاک محسوب می شود.برای دانلود روی لینک زیر "
             "کلیک کن:") +
         QStringLiteral("\n\n") + homePage.toString();
}

SettingsView::SettingsView(SettingsBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(bloc), repository_(repository) {
  setObjectName(QStringLiteral("settingsView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  column_ = new QWidget;
  // A layout made with a parent installs itself there. render fetches it through
  // column_->layout(), so it must exist before the first render below.
  new QVBoxLayout(column_);
  // The scroll area takes ownership of the column and expects its layout to be in place already.
  scroll_->setWidget(column_);
  // After setWidget, which turns it on: the page's own ground shows through the column.
  column_->setAutoFillBackground(false);
  layout->addWidget(scroll_);
  bloc_.subscribe(this, [this](const SettingsState& state) { render(state); });
  // Draws the state the bloc holds now, so the page has its cards before any event is handled;
  // later states come through the subscription.
  render(bloc_.state());
}

// Empties the column and fills it again, for a new state as well as for a switch of day and night.
// Nothing in the old cards survives, so lasting state must not be kept in them.
void SettingsView::render(const SettingsState& state) {
  // The cast holds because the constructor gives column_ a QVBoxLayout and nothing here replaces
  // it.
  auto* layout = static_cast<QVBoxLayout*>(column_->layout());
  // takeAt gives null once the layout is empty, which ends the loop. The stretch from the last
  // render comes out here too; it has no widget, so only its item is deleted.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* gone = item->widget()) {
      // Out of sight at once: the cards of another mode must not show until they are deleted.
      gone->hide();
      // Deletion waits for the event loop, so a card is not destroyed while one of its own
      // handlers may still be running.
      gone->deleteLater();
    }
    // takeAt hands the item to the caller. Deleting it leaves the widget alone, which is why the
    // widget is dealt with separately.
    delete item;
  }
  const int margin = kit::sideMargin(width());
  layout->setContentsMargins(margin, 10, margin, 10);
  layout->setSpacing(10);
  // Remembers the mode these cards were made in; changeEvent compares it with the current mode to
  // skip needless work.
  renderedNight_ = FColors::nightMode;
  // The style draws the scroll bar from the window colour, which the frames above may hold from
  // the mode they were made in: the scroll area holds the mode's own page colour.
  QPalette ground = scroll_->palette();
  // Starting from the present palette changes the window colour only and leaves the other roles as
  // they were.
  ground.setColor(QPalette::Window, FColors::secondaryBackground);
  scroll_->setPalette(ground);
  int n = 0;
  for (const SettingsSection& section : sections(state.user)) {
    // Capturing this is enough, since the card sits inside the view and goes with it.
    auto* card = new SectionCard(section, [this](int code) { onMenuSelected(code); });
    card->setObjectName(QStringLiteral("settingsSection%1").arg(n++));
    layout->addWidget(card);
  }
  // Takes up the spare height, so that a tall window does not pull the cards apart.
  layout->addStretch(1);
}

void SettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The first render runs in the constructor, before the view has its real width, so the margins
  // are set again here. At 1000 wide each side gets (1000 - 700) / 2 = 150; at 600 it gets 0. The
  // cards themselves are kept.
  const int margin = kit::sideMargin(width());
  column_->layout()->setContentsMargins(margin, 10, margin, 10);
}

void SettingsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A switch of day and night sets the application's palette: the cards are made anew in the
  // new mode's colours, also on a page made before the switch.
  if (event->type() != QEvent::ApplicationPaletteChange && event->type() != QEvent::PaletteChange) return;
  // Both come with one switch: the cards are made once per mode.
  if (renderedNight_ == FColors::nightMode) return;
  // The bloc's present state is enough: only the colours changed, so the user is not read again.
  render(bloc_.state());
}

// The other end of the codes given out in sections. A new row needs a case here, since an unknown
// code falls to the default and does nothing.
void SettingsView::onMenuSelected(int code) {
  const SettingsLinks links = SettingsLinks::current();
  switch (code) {
    case 1: Utility::pushPage(this, QStringLiteral("customize_form")); break;
    case 2: Utility::pushPage(this, QStringLiteral("settings_design")); break;
    case 3: Utility::pushPage(this, QStringLiteral("lock")); break;
    case 4: contextMenu(); break;
    case 5: Utility::pushPage(this, QStringLiteral("device_list"), {{QStringLiteral("query"), QStringLiteral("{}")}}); break;
    case 7: ExcelDialog::show(this, repository_); break;
    case 8: VcfDialog::show(this, repository_); break;
    case 9: Utility::openLink(links.help.toString()); break;
    case 13: Utility::openLink(links.feedback.toString()); break;
    case 10: AboutUsDialog::show(this); break;
    case 12: Utility::openLink(links.terms.toString()); break;
    case 11: Utility::shareText(invitationText(links.homePage), this); break;
    default: break;
  }
}

void SettingsView::contextMenu() {
  MenuDialog menu;
  menu.title = QStringLiteral("راه اندازی مجدد");
  menu.icon = QStringLiteral("cog-refresh");
  MenuModel refresh(QStringLiteral("تازه سازی اطلاعات حساب"));
  refresh.icon = QStringLiteral("cloud-refresh");
  MenuModel reset(QStringLiteral("بازگشت به تنظیمات اولیه"));
  reset.icon = QStringLiteral("database-refresh");
  // onSelected gets a position in this list, not a code: 0 is the refresh and 1 the full reset.
  // Changing the order means changing the lambda too.
  menu.items = {refresh, reset};
  // The pointer turns null when the view is deleted, so a choice made after that does nothing.
  // Both confirmations below use the same guard.
  QPointer<SettingsView> self = this;
  menu.onSelected = [self](int index) {
    if (!self) return;
    if (index == 0) self->resetData();
    if (index == 1) self->resetAllData();
  };
  menu.show(this);
}

void SettingsView::resetData() {
  ConfirmBottomSheet sheet;
  sheet.message = QStringLiteral("در صورت تایید، اطلاعات حساب شما از سرور تازه سازی می شود.");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_cloud.json");
  QPointer<SettingsView> self = this;
  // Nothing is touched until the user confirms. This path clears the account's sync data but does
  // not call the database's reset.
  sheet.onConfirm = [self] {
    if (!self) return;
    repository::ApplicationRepository& repository = self->repository_;
    repository.accountRepository().clearSyncData();
    repository.folvanDatabase().setCurrentUser();
    repository.folvanBroadcast().join();
    // No store reset ran here, so true is passed and finishReset shows no failure message.
    self->finishReset(true);
  };
  sheet.show(this);
}

void SettingsView::resetAllData() {
  ConfirmBottomSheet sheet;
  sheet.message = QStringLiteral("در صورت تایید، تمام تنظیمات برنامه به حالت اولیه باز می گردد.");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_reset.json");
  QPointer<SettingsView> self = this;
  sheet.onConfirm = [self] {
    if (!self) return;
    repository::ApplicationRepository& repository = self->repository_;
    // The result is kept, not acted on at once: the current user is set and the broadcast joined
    // even after a failure, and finishReset then reports it.
    const bool done = repository.folvanDatabase().reset();
    repository.folvanDatabase().setCurrentUser();
    repository.folvanBroadcast().join();
    self->finishReset(done);
  };
  sheet.show(this);
}

// The common end of both resets. It waits 200 ms, reports a failed reset, puts the colours back to
// day mode and restarts the interface.
void SettingsView::finishReset(bool resetOk) {
  // The timer dies with the page: a page closed meanwhile leaves the interface as it is.
  QTimer::singleShot(200, this, [this, resetOk] {
    // The timer's context covers only a page already destroyed; this also stops for one that still
    // exists but is no longer mounted.
    if (!Utility::isMounted(this)) return;
    // A failed reset still goes to the splash screen, which opens the store again.
    if (!resetOk) {
      qCWarning(lcSettings) << "resetting the store failed";
      Utility::showSnack(QStringLiteral("بازگشت به تنظیمات اولیه انجام نشد"), true);
    }
    // An account refresh returns to day mode as well. The colours are set before Utility::reset so
    // that the new interface is built with them.
    FColors::nightMode = false;
    FColors::setColors();
    Utility::reset(this);
  });
}

// ---- AboutUsDialog ----

int AboutUsDialog::bodyHeight(int windowHeight) { return std::min(int(windowHeight * 0.75), 560); }

QPointer<ModalRoute> AboutUsDialog::show(QWidget* context) {
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("درباره ما");
  info.icon = QStringLiteral("information");
  // Measured when the dialog is asked for and passed on as a plain number, so the builder needs
  // nothing from the context. Without a context or window, 600 is used.
  const int windowHeight = context && context->window() ? context->window()->height() : 600;
  info.builder = [windowHeight](QWidget*, const std::function<void()>&) -> QWidget* {
    const SettingsLinks links = SettingsLinks::current();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("aboutBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Three quarters of the window's height, but at most 560: a window of 600 gives 450, one of
    // 800 would give 600 and is held to 560. Longer text scrolls.
    scroll->setFixedHeight(bodyHeight(windowHeight));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Logo);
    column->addSpacing(10);
    auto* about = kit::text(
        QStringLiteral(
            "اپلیکیشن فولوان \u066c دستیار مشاور املاک می باشد. این برنامه با هدف تسهیل در امر مدیریت فایل و مشتریان "
            "مشاورین املاک تهیه شده است. نسخه اولیه و آفلاین این برنامه در سال ۹۶ منتشر شد و و در سال ۹۷ تصمیم به "
            "توسعه این برنامه بر روی پلتفرم های مختلف و به صورت آنلاین گرفته شد. در نسخه آنلاین فولوان امکانات بیشتری "
            "نسبت به نسخه آفلاین تعبیه شده است و همچنین دسترسی به اطلاعات و امنیت اطلاعات افزایش یافته است. از طرفی به "
            "دلیل آنلاین بودن \u066cامکان شبکه شدن و اشتراک اطلاعات برای مشاورین املاک فراهم شده است. از اصلی ترین "
            "قابلیت های این برنامه ایجاد گروه بین مشاورین املاک و اشتراک گذاری فایلها بین یک دفتراملاک و همچنین ایجاد "
            "فولوان بر اساس نیاز مشاور می باشد.\nتوسعه فولوان ادامه خواهد داشت و در آینده نزدیک امکان ارسال آگهی و "
            "همچنین دریافت فایل از طریق اپلیکیشن فولوان ارائه خواهد شد. امید است کاربران محترم فولوان انتقادات و "
            "پیشنهادات و مشکلات برنامه را با بخش فنی نرم افزار در میان گذاشته و ما را در هر چه بهتر شدن این اپلیکیشن "
            "یاری نمایند."),
        14, FColors::secondaryTextColor);
    about->setObjectName(QStringLiteral("aboutText"));
    column->addWidget(about);
    column->addSpacing(10);
    auto* icons = new QHBoxLayout;
    const QColor blue(0x21, 0x96, 0xf3), red(0xf4, 0x43, 0x36);
    // Each icon is centred between two stretches, and the cells share the row equally: three icons
    // take a third each, a single one stands in the middle. The lambda captures by reference, so
    // it may be used only while this builder runs.
    const auto cell = [&](const QString& icon, const QColor& color, std::function<void()> onTap) {
      auto* box = new QHBoxLayout;
      box->addStretch(1);
      box->addWidget(new LinkIcon(icon, color, std::move(onTap)));
      box->addStretch(1);
      icons->addLayout(box, 1);
    };
    // The address is copied into the tap action because links is gone once the builder returns. An
    // empty link adds no cell and so leaves no gap.
    if (!links.supportTelegram.isEmpty())
      cell(QStringLiteral("send"), blue, [url = links.supportTelegram] { Utility::openLink(url.toString()); });
    if (!links.newsTelegram.isEmpty())
      cell(QStringLiteral("bullhorn"), blue, [url = links.newsTelegram] { Utility::openLink(url.toString()); });
    if (!links.supportEmail.isEmpty())
      cell(QStringLiteral("email"), red, [email = links.supportEmail] {
        // Only a mail to the deployment's own support address is handed to the system.
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + email));
      });
    column->addLayout(icons);
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turned it on: the dialog's ground shows through
    return scroll;
  };
  return BaseDialog(info).show(context);
}

// ---- SettingsPage ----

SettingsPage::SettingsPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<SettingsBloc>(repository)) {
  setObjectName(QStringLiteral("page_settings"));
  // Child widgets inherit this direction, so the whole page runs from right to left for its
  // Persian text.
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new SettingsView(*bloc_, repository);
  ScaffoldBody::Options body;
  body.title = SettingsView::title();
  body.pageIcon = QStringLiteral("application-settings-outline");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Added last, when the view has already subscribed, so the state that follows from it reaches
  // the view.
  bloc_->add(SettingsInitialEvent{});
}

SettingsPage::~SettingsPage() = default;

}  // namespace app
