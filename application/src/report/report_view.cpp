/*
 * Shows the activity report as three cards: the period, the two totals and a table by property
 * type. Taps are sent to the bloc as events, and its states come back through render, which either
 * opens a menu or date picker or refills the labels and rebuilds the table. A choice in a dialog
 * goes to the bloc as another event, so the view never changes the figures itself. ReportPage
 * creates the bloc, puts the view in a scaffold and sends the initial event last, once the view
 * and the page title are both subscribed.
 */
#include "app/report/report_view.h"

#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>

#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "app/common/widget/count_pill.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/file/list/model/file_list_open_model.h"
#include "calendar/date_util.h"
#include "local_database/util/util.h"

namespace app {

namespace {

constexpr int kRowHeight = 40;

QString comma(std::int64_t count) { return QString::fromStdString(localdb::Util::putComma(count)); }

// A card: the card colour, corners of 10 and an inner margin of 10.
class ReportCard : public QWidget {
 public:
  explicit ReportCard(QWidget* parent = nullptr) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 10, 10, 10);
    layout_->setSpacing(10);
  }
  QVBoxLayout* content() const { return layout_; }

 protected:
  // The colour is read at each paint, so a repaint is enough to pick up a changed card colour.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }

 private:
  QVBoxLayout* layout_;
};

// A text in a colour read whenever it is painted, so that it follows night mode.
class Text : public QLabel {
 public:
  Text(const QString& text, int size, QColor (*color)(), bool bold = false, QWidget* parent = nullptr)
      : QLabel(text, parent), color_(color) {
    setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
    setTextFormat(Qt::PlainText);
    // Lets mouse events through to the widget behind, so that a tap on a label inside a Tappable
    // still reaches the Tappable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // Replaces QLabel's own drawing and uses only the font, alignment and text. Other label
  // features, such as word wrap or a pixmap, would not show.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(color_());
    p.drawText(contentsRect(), int(alignment()), text());
  }

 private:
  QColor (*color_)();
};

// Thin lines that show on the card in both modes.
QColor lineColor() {
  QColor color = FColors::secondaryTextColor;
  color.setAlphaF(0.35);
  return color;
}

// These are plain functions because Text keeps a function pointer and calls it at each paint; a
// stored QColor would stay at its first value.
QColor primaryText() { return FColors::primaryTextColor; }
QColor secondaryText() { return FColors::secondaryTextColor; }
QColor cardTitle() { return FColors::cardTitle; }

// A tap target holding other widgets.
class Tappable : public QWidget {
 public:
  explicit Tappable(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Accepting the left press makes this widget receive the matching release. Presses of other
  // buttons are ignored and pass on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap counts on release and only inside the widget, so sliding off before letting go
    // cancels it. An empty action does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The quick-choice button: a thin outline 35 high around its label and a chevron.
class QuickButton : public Tappable {
 public:
  // Hands its inner label back through the reference, so that the view can set the text later; the
  // label still belongs to the button's layout and widget.
  QuickButton(std::function<void()> onTap, QLabel*& label) : Tappable(std::move(onTap)) {
    setFixedHeight(35);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(4);
    label = new Text(QString(), FontSize::xSmall, secondaryText);
    row->addWidget(label);
    row->addWidget(new RowIcon(QStringLiteral("chevron-down"), 20, [] { return FColors::secondaryIconColor; }));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lineColor(), 1));
    p.setBrush(Qt::NoBrush);
    // The inset of half a pixel keeps the outline, one wide, whole inside the widget instead of
    // cut at its edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
};

// A row of three equal cells split by thin vertical lines, with a thin line below unless last.
class TableRow : public QWidget {
 public:
  // The cells share the width by equal stretch, while paintEvent draws its lines at fixed thirds,
  // so the list must hold exactly three texts for the lines to fall between them.
  TableRow(const QStringList& cells, bool header, bool last) : last_(last) {
    setFixedHeight(kRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QString& cell : cells) {
      auto* text = new Text(cell, header ? FontSize::xSmall : FontSize::small, header ? secondaryText : primaryText,
                            header);
      text->setAlignment(Qt::AlignCenter);
      row->addWidget(text, 1);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(lineColor(), 1));
    // The cells have no spacing or margins, so a row 300 wide gets its lines at 100 and 200.
    const int third = width() / 3;
    p.drawLine(third, 6, third, height() - 6);
    p.drawLine(2 * third, 6, 2 * third, height() - 6);
    if (!last_) p.drawLine(0, height() - 1, width(), height() - 1);
  }

 private:
  bool last_;
};

// The scrolled content: keeps its column centred and at most 700 wide at every width it gets.
class CentredHolder : public QWidget {
 protected:
  // Working the margins out again on each resize keeps the column centred when the window changes
  // or a scroll bar takes some of the width.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int margin = ReportView::sideMargin(width());
    if (layout()) layout()->setContentsMargins(margin, 0, margin, 0);
  }
};

}  // namespace

ReportView::ReportView(ReportBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("reportView"));
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Leaves the viewport unfilled, so the page's background shows between the cards.
  scroll_->viewport()->setAutoFillBackground(false);
  auto* holder = new CentredHolder;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget;
  centre->addWidget(column_);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(10);

  // The period.
  auto* dates = new ReportCard;
  auto* head = new QHBoxLayout;
  head->addWidget(new Text(QStringLiteral("فیلتر تاریخ"), FontSize::small, cardTitle, true), 1);
  // The button's constructor sets quickLabel_ through its reference parameter; render needs it
  // afterwards.
  auto* quick = new QuickButton([this] { bloc_.add(ReportQuickFilterEvent{}); }, quickLabel_);
  quick->setObjectName(QString::fromLatin1(kQuickName));
  head->addWidget(quick);
  dates->content()->addLayout(head);
  auto* pickers = new QHBoxLayout;
  pickers->setSpacing(10);
  // Builds the start box first, then the end box. Each action captures its own copy of end, so the
  // two buttons keep asking for different dates after the loop is over.
  for (bool end : {false, true}) {
    auto* box = new QVBoxLayout;
    box->setSpacing(5);
    box->addWidget(new Text(end ? QStringLiteral("تاریخ پایان") : QStringLiteral("تاریخ شروع"), FontSize::xSmall,
                            secondaryText));
    auto* button = new FButton;
    button->setObjectName(QString::fromLatin1(end ? kEndName : kStartName));
    button->setBoxSize(0, 55);
    button->setBackgroundColor(FColors::secondaryInputBg);
    button->setTextColor(FColors::primaryTextColor);
    // The tap only sends an event. The picker opens when the bloc answers with a start or end
    // status and render sees it.
    button->setTapAction([this, end] {
      if (end) bloc_.add(ReportEndDateEvent{});
      else bloc_.add(ReportStartDateEvent{});
    });
    box->addWidget(button);
    (end ? end_ : start_) = button;
    pickers->addLayout(box, 1);
  }
  dates->content()->addLayout(pickers);
  column->addWidget(dates);

  // The totals.
  auto* totals = new ReportCard;
  totals->content()->addWidget(new Text(QStringLiteral("گزارش کلی فایل ها"), FontSize::small, cardTitle, true));
  auto* both = new QHBoxLayout;
  for (bool archived : {false, true}) {
    // One tap does two things: it switches the table to this type and opens the list of the files.
    // showFiles gets archived as an argument, so it does not depend on the bloc having handled the
    // type event yet.
    auto* total = new Tappable([this, archived] {
      bloc_.add(ReportTypeChangeEvent{archived ? 1 : 0});
      showFiles(archived);
    });
    total->setObjectName(QString::fromLatin1(archived ? kArchivedName : kRegisteredName));
    auto* box = new QVBoxLayout(total);
    box->setContentsMargins(0, 0, 0, 0);
    auto* label = new Text(archived ? QStringLiteral("فایل های بایگانی شده") : QStringLiteral("فایل های ثبت شده"),
                           FontSize::xSmall, secondaryText);
    label->setAlignment(Qt::AlignCenter);
    box->addWidget(label);
    auto* number = new Text(QStringLiteral("0"), FontSize::xLarge, primaryText, true);
    number->setAlignment(Qt::AlignCenter);
    box->addWidget(number);
    (archived ? archived_ : registered_) = number;
    both->addWidget(total, 1);
  }
  totals->content()->addLayout(both);
  column->addWidget(totals);

  // The table by property type.
  auto* table = new ReportCard;
  tableTitle_ = new Text(tableTitle(0), FontSize::small, cardTitle, true);
  tableTitle_->setObjectName(QString::fromLatin1(kTableTitleName));
  table->content()->addWidget(tableTitle_);
  // The rows get a widget and layout of their own, so render can empty that layout without
  // touching the table's title.
  auto* rows = new QWidget;
  rows_ = new QVBoxLayout(rows);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  table->content()->addWidget(rows);
  column->addWidget(table);
  // Takes up the spare height, so the cards stay at the top when they do not fill the page.
  column->addStretch(1);

  scroll_->setWidget(holder);
  // Must come after setWidget, which turns the background fill of its widget on.
  holder->setAutoFillBackground(false);
  // All labels and rows_ have to exist by now, because render writes to them without checking for
  // null.
  bloc_.subscribe(this, [this](const ReportState& state) { render(state); });
  // Draws the current state at once, so the labels are not left empty until the bloc sends its
  // next one.
  render(bloc_.state());
}

// Splits the width beyond kContentWidth between both sides: 300 too many gives 150 each, and an
// odd pixel is dropped. A narrower view gets no margin.
int ReportView::sideMargin(int width) { return width > kContentWidth ? (width - kContentWidth) / 2 : 0; }

QString ReportView::tableTitle(int reportType) {
  return reportType == 0 ? QStringLiteral("گزارش فایل های ثبت شده به تفکیک نوع ملک")
                         : QStringLiteral("گزارش فایل های بایگانی به تفکیک نوع ملک");
}

// Moves a picked moment to an edge of its local day: 14:20 becomes the start of that day, or
// 23:59:59 for the end date, so that files from later on the last day are counted too.
std::int64_t ReportView::pickedInstant(std::int64_t picked, bool end) {
  const QDate day = QDateTime::fromMSecsSinceEpoch(picked).date();
  return (end ? QDateTime(day, QTime(23, 59, 59)) : day.startOfDay()).toMSecsSinceEpoch();
}

// Gives null when no dialog is held or when the held object is not a ModalRoute.
ModalRoute* ReportView::dialog() const { return qobject_cast<ModalRoute*>(dialog_.data()); }

// The quick, start and end states are requests to open a dialog and carry no new figures, so they
// return before the labels and rows are touched. The open and normal states are drawn in full.
void ReportView::render(const ReportState& state) {
  switch (state.status) {
    case ReportStatus::quick: openQuickMenu(); return;
    case ReportStatus::start: openDatePicker(false); return;
    case ReportStatus::end: openDatePicker(true); return;
    case ReportStatus::open:
    case ReportStatus::normal: break;
  }
  quickLabel_->setText(ReportBloc::quickLabel(state.quickFilterOption));
  start_->setText(calendar::DateUtil::getDate(state.startDate));
  end_->setText(calendar::DateUtil::getDate(state.endDate));
  registered_->setText(comma(state.registerCount));
  archived_->setText(comma(state.archiveCount));
  tableTitle_->setText(tableTitle(state.reportType));
  // takeAt hands over the layout item only, so widget and item are deleted separately. Deleting
  // the widget at once is fine because the rows handle no taps, so none of their own handlers can
  // be running.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The header went with the old rows, so it is built again each time. It asks for a bottom line
  // even when no rows follow.
  rows_->addWidget(new TableRow({QStringLiteral("نوع ملک"), QStringLiteral("فایل های ملکی"),
                                 QStringLiteral("فایل های متقاضی")},
                                true, false));
  for (std::size_t i = 0; i < state.reports.size(); ++i) {
    const ReportModel& report = state.reports[i];
    // Only the final row leaves out its bottom line, which would otherwise double as a border at
    // the end of the card.
    auto* row = new TableRow({report.title, comma(report.offerCount), comma(report.requestCount)}, false,
                             i + 1 == state.reports.size());
    row->setObjectName(QString::fromLatin1(kRowName));
    rows_->addWidget(row);
  }
}

void ReportView::openQuickMenu() {
  MenuDialog menu;
  menu.title = QStringLiteral("انتخاب سریع");
  menu.icon = QStringLiteral("calendar-month");
  // The items keep the order of quickLabels, because the chosen option is later used as an index
  // by quickLabel and as a case by quickStart.
  for (const QString& label : ReportBloc::quickLabels()) menu.items.push_back(MenuModel(label));
  // The guarded pointer turns null if the bloc is destroyed while the menu is open; the choice is
  // then dropped.
  menu.onSelected = [bloc = QPointer<ReportBloc>(&bloc_)](int option) {
    if (bloc) bloc->add(ReportQuickFilterSelectedEvent{option});
  };
  dialog_ = menu.show(this).data();
}

void ReportView::openDatePicker(bool end) {
  const ReportState& state = bloc_.state();
  const std::int64_t current = end ? state.endDate : state.startDate;
  QPointer<ReportBloc> bloc = &bloc_;
  FDatePicker picker(
      [bloc, end](std::int64_t picked) {
        if (!bloc) return;
        // The picked moment is moved to the edge of its day here, so the bloc receives instants
        // that it can use in its filters as they are.
        if (end) bloc->add(ReportEndDateSelectedEvent{pickedInstant(picked, true)});
        else bloc->add(ReportStartDateSelectedEvent{pickedInstant(picked, false)});
      },
      current >= 1 ? std::optional<std::int64_t>(current) : std::nullopt);
  dialog_ = picker.show(this).data();
}

// Passes on the user and period of the current state, so the list covers the same selection as the
// total that was tapped.
void ReportView::showFiles(bool archived) {
  const ReportState& state = bloc_.state();
  const FileListOpenModel model = FileListOpenModel::forReport(state.user, state.startDate, state.endDate, archived);
  Utility::pushPage(this, QStringLiteral("file_list"), {{QStringLiteral("query"), model.toJsonText()}});
}

void ReportView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// The scroll area is not in a layout, so its size has to be set by hand on every resize.
void ReportView::relayout() { scroll_->setGeometry(rect()); }

// ---- ReportPage ----

QString ReportPage::title(const std::optional<localdb::User>& user) {
  // A plain user is shown by business name and the others by full name. Without a user or a name,
  // only the fixed words remain.
  std::string name;
  if (user) {
    const bool plain = user->userType == localdb::UserType::user;
    name = (plain ? user->businessName : user->fullName).value_or(std::string());
  }
  return QStringLiteral("گزارش فعالیت ") + QString::fromStdString(name);
}

ReportPage::ReportPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ReportBloc>(repository)) {
  setObjectName(QStringLiteral("page_report"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new ReportView(*bloc_);
  ScaffoldBody::Options body;
  // The user is not known yet, so the title starts without a name and is completed by the first
  // normal state.
  body.title = title(std::nullopt);
  body.pageIcon = QStringLiteral("chart-bar");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  body_ = new ScaffoldBody(body, view_);
  layout->addWidget(new FScaffold(body_, options));
  bloc_->subscribe(this, [this](const ReportState& state) {
    // The bar object is reused and only its text changes; states that merely ask for a dialog are
    // skipped, as the user is the same in them.
    if (state.status == ReportStatus::normal) body_->actionBar()->setTitle(title(state.user));
  });
  // Sent last, so the view and the title are already listening when the first report is made.
  bloc_->add(ReportInitialEvent{query});
}

ReportPage::~ReportPage() = default;

}  // namespace app
