/*
 * Shows a file's print sheet on screen and lets the user print it, save it as a PDF or choose
 * which parts it shows. PrintPage makes the bloc, puts PrintView over it and then sends the
 * initial event. The states that follow reach PrintView::render(), which passes the usable ones to
 * PrintPreview. Preview, printer and PDF all end in paintPrintSheet(), so the three agree on one
 * state. PrintDialog edits its own copy of the switches and hands it back as an event, whose new
 * state comes through render() again.
 */
#include "app/file/print/print_page.h"

#include <QFile>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_switch.h"
#include "app/file/print/print_sheet.h"
#include "platform/file_picker.h"

Q_LOGGING_CATEGORY(lcPrint, "folvan.app.print")

namespace app {

namespace {

constexpr qreal kPageWidth = 700;
constexpr qreal kPageMargin = 10;

// A round icon that runs an action on a click.
class ToolIcon : public QWidget {
 public:
  ToolIcon(QString icon, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), _icon(std::move(icon)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    FIcons::paint(p, QRectF(8, 8, 24, 24), _icon, FColors::primaryIconColor);
  }
  // Presses of other buttons are ignored, so they go on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The mouse stays grabbed while pressed, so the release may come from outside the icon;
    // dragging off before letting go cancels the action.
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  QString _icon;
  std::function<void()> _onTap;
};

}  // namespace

// ---- PrintPreview ----

PrintPreview::PrintPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("printPreview"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The repaint is only scheduled, so several states in a row may cost one painting.
void PrintPreview::setState(const PrintState& state) {
  _state = state;
  updateGeometry();
  update();
}

// The page in widget pixels: centred, capped at kPageWidth, never narrower than 50, its height
// following the A5 ratio of about 1.42. A widget 400 wide gives a page 380 wide at x 10; one 1000
// wide gives 700 at x 150.
QRectF PrintPreview::pageRect() const {
  const QSizeF page = printPageSize().size(QPageSize::Point);
  const qreal w = std::max<qreal>(50, std::min(kPageWidth, width() - 2 * kPageMargin));
  return QRectF((width() - w) / 2, kPageMargin, w, w * page.height() / page.width());
}

// Repeats the width rule of pageRect() for a width not yet applied; the two must change together,
// or the page is cut or leaves a gap. Rounded up so that the lower margin keeps its last fraction
// of a pixel.
int PrintPreview::heightForWidth(int width) const {
  const QSizeF page = printPageSize().size(QPageSize::Point);
  const qreal w = std::max<qreal>(50, std::min(kPageWidth, width - 2 * kPageMargin));
  return int(std::ceil(w * page.height() / page.width() + 2 * kPageMargin));
}

QSize PrintPreview::sizeHint() const { return QSize(int(kPageWidth + 2 * kPageMargin), heightForWidth(int(kPageWidth + 2 * kPageMargin))); }

void PrintPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF page = pageRect();
  // The shadow goes first: the white page then covers all but a strip of 2 pixels at the right and
  // bottom.
  p.fillRect(page.translated(2, 2), QColor(0, 0, 0, 40));
  p.fillRect(page, Qt::white);
  const QSizeF points = printPageSize().size(QPageSize::Point);
  p.translate(page.topLeft());
  // The sheet is laid out in points, so the painter is scaled, not the layout: a 700 wide page
  // draws at about 1.67. One factor serves both axes because pageRect() keeps the ratio. Moving
  // comes before scaling, as the corner is in widget pixels.
  p.scale(page.width() / points.width(), page.width() / points.width());
  paintPrintSheet(p, points, _state);
}

// ---- PrintDialog ----

const QString& PrintDialog::title() {
  static const QString text = QStringLiteral("تنظیمات پرینت");
  return text;
}

PrintDialog::PrintDialog(const PrintState& state, std::function<void(const PrintShowEvent&)> onSave)
    : _values(std::make_shared<PrintShowEvent>(
          PrintShowEvent{state.description, state.contactInfo, state.price, state.address, state.businessInfo})),
      _onSave(std::move(onSave)) {}

QPointer<ModalRoute> PrintDialog::show(QWidget* context) {
  DialogInfo info;
  info.width = 550;
  info.title = title();
  info.icon = QStringLiteral("printer");
  // The builder and the button hold the shared values and the callback, not `this`: openSettings()
  // calls show() on a temporary that is gone while the dialog is still open.
  auto values = _values;
  auto onSave = _onSave;
  info.builder = [values, onSave](QWidget*, const std::function<void()>& rebuild) -> QWidget* {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Ties each label to the field it switches. The order also numbers the object names,
    // printSwitch0 to printSwitch4.
    const std::pair<const char*, bool PrintShowEvent::*> rows[] = {
        {"نمایش توضیحات", &PrintShowEvent::description}, {"نمایش اطلاعات مالک", &PrintShowEvent::contactInfo},
        {"نمایش مبالغ", &PrintShowEvent::price},          {"نمایش آدرس", &PrintShowEvent::address},
        {"نمایش اطلاعات تماس", &PrintShowEvent::businessInfo}};
    int n = 0;
    for (const auto& [label, field] : rows) {
      // The switch starts from the shared values, so a rebuilt body shows what was last chosen.
      auto* row = new SettingSwitch(QString::fromUtf8(label), (*values).*field, [values, field = field, rebuild](bool on) {
        (*values).*field = on;
        rebuild();
      });
      row->setObjectName(QStringLiteral("printSwitch%1").arg(n++));
      column->addWidget(row);
    }
    column->addSpacing(10);
    auto* save = new FButton(QStringLiteral("ذخیره تغییرات"));
    save->setObjectName(QLatin1String(saveName));
    save->setBoxSize(0, 55);
    // The only place where the choices leave the dialog; closing it any other way leaves the sheet
    // as it was.
    save->setTapAction([save, values, onSave] {
      const PrintShowEvent event = *values;
      BaseDialog::close(save);
      if (onSave) onSave(event);
    });
    column->addWidget(save);
    return body;
  };
  return BaseDialog(info).show(context);
}

// ---- PrintView ----

const QString& PrintView::title() {
  static const QString text = QStringLiteral("پرینت مشخصات فایل");
  return text;
}

bool PrintView::canPrint() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

PrintView::PrintView(PrintBloc& bloc, QWidget* parent) : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("printView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _content = new QWidget;
  _content->setVisible(false);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new QWidget;
  _bar->setObjectName(QStringLiteral("printBar"));
  auto* row = new QHBoxLayout(_bar);
  row->setContentsMargins(10, 4, 10, 4);
  row->addStretch(1);
  auto* printIcon = new ToolIcon(QStringLiteral("printer"), [this] { print(); });
  printIcon->setObjectName(QStringLiteral("printPrint"));
  printIcon->setToolTip(QStringLiteral("پرینت"));
  // Asked once, when the view is built; saving a PDF needs no printer, so its icon stays.
  printIcon->setVisible(canPrint());
  _print = printIcon;
  auto* shareIcon = new ToolIcon(QStringLiteral("share-variant"), [this] { share(); });
  shareIcon->setObjectName(QStringLiteral("printShare"));
  shareIcon->setToolTip(QStringLiteral("ذخیره PDF"));
  auto* gear = new ToolIcon(QStringLiteral("cog"), [this] { openSettings(); });
  gear->setObjectName(QStringLiteral("printSettings"));
  row->addWidget(printIcon);
  row->addWidget(shareIcon);
  row->addWidget(gear);
  row->addStretch(1);
  column->addWidget(_bar);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  // The preview follows the viewport's width, so a narrow window shrinks the page instead of
  // scrolling it sideways.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _preview = new PrintPreview;
  _scroll->setWidget(_preview);
  // Must come after setWidget(), which turns the background filling on.
  _preview->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);
  layout->addWidget(_content);
  _bloc.subscribe(this, [this](const PrintState& state) { render(state); });
  // Draws the state the bloc is already in, without waiting for the next change.
  render(_bloc.state());
}

void PrintView::render(const PrintState& state) {
  if (state.status == PrintStatus::notFound) {
    // Never reset, so repeated notFound states give one message and one pop.
    if (_closing) return;
    _closing = true;
    Utility::showSnack(QStringLiteral("فایل مورد نظر یافت نشد"), true);
    QPointer<PrintView> self = this;
    // The pop waits for the event loop: render() also runs inside the constructor, when the view
    // is not yet placed in its page, and inside the bloc's own notification.
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      if (Router* router = Router::of(self); router && router->canPop()) router->pop();
    });
    return;
  }
  // In any other status the content is hidden and the preview keeps its last state.
  _content->setVisible(state.status == PrintStatus::normal);
  if (state.status == PrintStatus::normal) _preview->setState(state);
}

void PrintView::openSettings() {
  if (_bloc.state().status != PrintStatus::normal) return;
  // The dialog may outlast the page; its event is then dropped.
  QPointer<PrintBloc> bloc = &_bloc;
  PrintDialog(_bloc.state(), [bloc](const PrintShowEvent& event) {
    if (bloc) bloc->add(event);
  }).show(this);
}

bool PrintView::printTo(QPrinter& printer) {
  if (printSheet(printer, _bloc.state())) {
    // Printed to a file (the print dialog's PDF printer): the user is told where it went, as a
    // saved copy says.
    if (!printer.outputFileName().isEmpty()) Utility::showSnack(FileUtil::savedAtText(printer.outputFileName()));
    return true;
  }
  qCWarning(lcPrint) << "while printing a PDF: the printer did not start";
  return false;
}

void PrintView::print() {
  if (_bloc.state().status != PrintStatus::normal) return;
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog so that it opens with A5. printSheet() reads the paper back from the
  // printer, so another size chosen there is the one laid out.
  printer.setPageSize(printPageSize());
  printer.setDocName(QStringLiteral("Document"));
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  printTo(printer);
}

namespace {

// The saved sheet is named after its file's code, so that several saved sheets tell apart.
QString printFileName(const PrintState& state) {
  // Without a loaded file there is no code to name it by; a code of 1024 gives file_1024.pdf.
  if (!state.file || !state.file->file()) return QStringLiteral("file.pdf");
  return QStringLiteral("file_%1.pdf").arg(state.file->file()->autoCode);
}

}  // namespace

// The whole PDF is made in memory before the path is touched, so an empty result leaves an
// existing file alone. True means that the write succeeded too.
bool PrintView::saveCopy(const QString& path) {
  const QByteArray bytes = generatePrintInfo(printPageSize(), _bloc.state());
  if (bytes.isEmpty()) return false;
  return FileUtil::writeToFile(bytes, path).has_value();
}

void PrintView::share() {
  if (_bloc.state().status != PrintStatus::normal) return;
  const QString path = platform::FilePicker::getSaveFileName(this, title(), printFileName(_bloc.state()),
                                                             QStringLiteral("سند PDF (*.pdf)"));
  // An empty path means the user cancelled, which needs no message.
  if (path.isEmpty()) return;
  if (saveCopy(path))
    Utility::showSnack(FileUtil::savedAtText(path));
  else
    Utility::showSnack(QStringLiteral("ذخیره فایل انجام نشد"), true);
}

// ---- PrintPage ----

PrintPage::PrintPage(repository::ApplicationRepository& repository, const QString& fileId, QWidget* parent)
    : QWidget(parent), _bloc(makeBloc<PrintBloc>(repository)) {
  setObjectName(QStringLiteral("page_print"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new PrintView(*_bloc);
  ScaffoldBody::Options body;
  body.title = PrintView::title();
  body.pageIcon = QStringLiteral("cog");
  body.barColor = FColors::fileDetailBg;
  body.foregroundColor = FColors::primaryTextColor;
  body.pageAction = [view = _view] { view->openSettings(); };
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, _view), options));
  // Sent last, when the view has subscribed and stands in the scaffold, so it hears each state
  // that the loading brings.
  _bloc->add(PrintInitialEvent{fileId});
}

PrintPage::~PrintPage() = default;

}  // namespace app
