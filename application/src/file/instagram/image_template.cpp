/*
 * Lets the user compose a post picture from a file's details and photos and save it as a PNG. The
 * editor owns a picture widget whose children are the layers: photo pager, dark layer, 23 text
 * cells, portrait and custom text box. Choices about options, colour, pictures and width are
 * stored first and then go through redraw(), which hides the cells and lets the current template's
 * layout place and show those it uses. Saving renders the same widget tree, so what is visible is
 * what gets written. The controls must exist before setOptions() runs, because it writes to their
 * boxes.
 */
#include <QBuffer>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <limits>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/file_util.h"
#include "app/common/util/luban.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/clippers.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/network_image_cache.h"
#include "app/common/util/utility.h"
#include "app/file/instagram/instagram_page.h"
#include "platform/deployment.h"
#include "platform/file_picker.h"
#include "calendar/date_util.h"
#include "local_database/entities/file.h"
#include "local_database/entities/user.h"
#include "platform/services.h"
#include "platform/window_control.h"
#include "platform/written_text.h"

Q_LOGGING_CATEGORY(lcImageTemplate, "folvan.app.instagram")

namespace app {

namespace {

const QColor kPurple500(0x9C27B0);
const QColor kDeepOrange500(0xFF5722);
const QColor kTeal500(0x009688);
const QColor kAmber500(0xFFC107);
const QColor kDeepPurple600(0x5E35B1);
const QColor kDeepOrange600(0xF4511E);
const QColor kBlue900(0x0D47A1);
const QColor kRed500(0xF44336);
// The price and code boxes: white at 70 %; their text stays dark on every theme, since the
// picture is the same by day and by night.
const QColor kTemplateBoxColor(255, 255, 255, 179);
const QColor kTemplateBoxText(0x21, 0x21, 0x21);

// Corner radii: top left, top right, bottom right, bottom left.
using TemplateCorners = std::array<qreal, 4>;

// Walks clockwise from the top edge, just after the top left curve. Qt measures arc angles
// anticlockwise from three o'clock, hence the negative sweeps: the bottom right arc starts at 0
// and turns -90 to end at six o'clock. A zero radius skips its arc and leaves a square corner.
QPainterPath templateRoundedPath(const QRectF& r, const TemplateCorners& c) {
  QPainterPath path;
  path.moveTo(r.left() + c[0], r.top());
  path.lineTo(r.right() - c[1], r.top());
  if (c[1] > 0) path.arcTo(QRectF(r.right() - 2 * c[1], r.top(), 2 * c[1], 2 * c[1]), 90, -90);
  path.lineTo(r.right(), r.bottom() - c[2]);
  if (c[2] > 0) path.arcTo(QRectF(r.right() - 2 * c[2], r.bottom() - 2 * c[2], 2 * c[2], 2 * c[2]), 0, -90);
  path.lineTo(r.left() + c[3], r.bottom());
  if (c[3] > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * c[3], 2 * c[3], 2 * c[3]), 270, -90);
  path.lineTo(r.left(), r.top() + c[0]);
  if (c[0] > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * c[0], 2 * c[0]), 180, -90);
  path.closeSubpath();
  return path;
}

// One editable cell of a template: a centred single line on a coloured box that may have
// curved corners or a slanted side. Focus selects the whole text.
class TemplateCell : public QLineEdit {
 public:
  explicit TemplateCell(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    // The text given to the base constructor arrives before this connection, so the first fitting
    // is done by shape() or a resize.
    connect(this, &QLineEdit::textChanged, this, [this] { fitText(); });
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setTextMargins(2, 0, 2, 0);
    QPalette pal = palette();
    // The base is transparent so that the box painted in paintEvent() shows behind the text.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
  }

  // The layouts call this at each redraw, so a cell holds no look of its own between templates.
  // Leaving out `corners` and `clip` gives a plain rectangle, and a clip takes the place of the
  // corners.
  void shape(const QColor& color, const QColor& textColor, qreal opacity, int fontSize,
             TemplateCorners corners = {0, 0, 0, 0}, std::optional<DiagonalClipper> clip = std::nullopt) {
    _color = color;
    _opacity = opacity;
    _corners = corners;
    _clip = clip;
    QColor shown = textColor;
    // The painter's opacity in paintEvent() covers the box alone; QLineEdit draws its text from
    // the palette, so the text has to be faded here.
    shown.setAlphaF(shown.alphaF() * opacity);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, shown);
    setPalette(pal);
    _fontSize = fontSize;
    fitText();
    update();
  }
  QColor color() const { return _color; }
  // The text made smaller until it fits the cell, rather than cut at its edges.
  void fitText() {
    // Starts again from the full size, so text that was shrunk grows back once it is shortened or
    // the cell widens. In a cell 90 wide there are 82 pixels of room, and the size drops one pixel
    // at a time, stopping at 9 even if the text is still too long.
    QFont font = appFont(_fontSize);
    const int room = width() - 8;
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(text()) > room) font.setPixelSize(font.pixelSize() - 1);
    if (font != this->font()) setFont(font);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner block ends this painter before QLineEdit::paintEvent() starts its own; two
      // painters cannot be active on one widget.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setOpacity(_opacity);
      QPainterPath path;
      if (_clip) {
        // A copy is fitted to the cell's present size, so the slant follows the widget whatever
        // size the clipper was given.
        DiagonalClipper clip = *_clip;
        clip.width = width();
        clip.height = height();
        path = clip.getClip();
      } else {
        path = templateRoundedPath(rect(), _corners);
      }
      p.fillPath(path, _color);
    }
    QLineEdit::paintEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // Put off until the event loop runs again, because the mouse press that brought the focus goes
    // on to place the cursor and would drop the selection.
    QTimer::singleShot(0, this, [this] { selectAll(); });
  }
  void resizeEvent(QResizeEvent* event) override {
    QLineEdit::resizeEvent(event);
    // The room for text depends on the width, so a new width calls for a new fit.
    fitText();
  }

 private:
  QColor _color;
  qreal _opacity = 1;
  int _fontSize = 18;
  TemplateCorners _corners{0, 0, 0, 0};
  std::optional<DiagonalClipper> _clip;
};

// The picture itself: the ground (a chosen picture or the palette's lightest shade) under the
// layers the editor places on it. A tap on the ground picks a background picture.
class TemplatePicture : public QWidget {
 public:
  explicit TemplatePicture(ImageTemplate& editor) : QWidget(&editor), _editor(editor) {
    setObjectName(QStringLiteral("instagramPicture"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!_editor.backgroundImage().isNull()) {
      paintFitted(p, rect(), _editor.backgroundImage(), ImageFit::cover, FilterQuality::medium, ImageShape::rectangle, 0, std::nullopt);
    } else {
      p.fillRect(rect(), templateSwatches()[std::size_t(_editor.paletteColor())].shade50);
    }
  }
  // Accepting the left press makes this widget receive the matching release; other buttons are
  // passed on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the picture cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _editor.pickBackground();
  }

 private:
  ImageTemplate& _editor;
};

// Black at 26 % over the whole picture; taps pass through.
class TemplateDarkLayer : public QWidget {
 public:
  explicit TemplateDarkLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("instagramDarkLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 66)); }
};

// The file's photos, one page in view; a horizontal drag turns the page.
class TemplatePager : public QWidget {
 public:
  TemplatePager(std::function<void(int)> turn, QWidget* parent) : QWidget(parent), _turn(std::move(turn)) {
    setObjectName(QStringLiteral("instagramPager"));
  }

 protected:
  // The press stays accepted, so while photos are shown a tap on them does not reach the picture
  // below and open the background picker.
  void mousePressEvent(QMouseEvent* event) override { _from = event->position().x(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Movements of up to 30 pixels count as a tap or a tremor and turn nothing. A longer drag
    // moves by one photo however far it goes, and showPage() stops it at the ends.
    const qreal dx = event->position().x() - _from;
    // Right to left: a drag to the right shows the next photo.
    if (std::abs(dx) > 30) _turn(dx > 0 ? 1 : -1);
  }

 private:
  std::function<void(int)> _turn;
  qreal _from = 0;
};

// The round portrait: a chosen picture, else the user's own through the avatar form.
class TemplatePortrait : public QWidget {
 public:
  // Keeps a pointer to the editor's image, not a copy: a newly chosen portrait appears at the next
  // repaint, and the image must live as long as this widget can paint.
  TemplatePortrait(const QImage* image, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _image(image), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("instagramPortrait"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(65, 65);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // With no chosen picture nothing is drawn here, and the avatar placed on top as a child is
    // what is seen.
    if (_image->isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFitted(p, rect(), *_image, ImageFit::cover, FilterQuality::medium, ImageShape::circle, 0,
                ImageBorder{Qt::white, 1.5});
  }
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }

 private:
  const QImage* _image;
  std::function<void()> _onTap;
};

// The custom text's field: like the cells, focus selects the whole text.
class TemplateTextEdit : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QTextEdit::focusInEvent(event);
    QTimer::singleShot(0, this, [this] { selectAll(); });
  }
};

// The custom text: a white box with round ends, blue text of two lines at most.
class TemplateTextBox : public QWidget {
 public:
  TemplateTextBox(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("instagramCustomBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    _edit = new TemplateTextEdit(this);
    _edit->setObjectName(QStringLiteral("instagramSlot24"));
    _edit->setFrameShape(QFrame::NoFrame);
    // Pasted text loses its formatting, so the box keeps one font and colour.
    _edit->setAcceptRichText(false);
    _edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _edit->setFont(appFont(20));
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, kBlue900);
    _edit->setPalette(pal);
    _edit->viewport()->setAutoFillBackground(false);
    _edit->setPlainText(text);
    layout->addWidget(_edit);
    // Connected after the first text is set; the fit() at the end of the constructor covers that
    // text.
    QObject::connect(_edit, &QTextEdit::textChanged, this, [this] { fit(); });
    setFixedWidth(350);
    fit();
  }
  QTextEdit* edit() const { return _edit; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect(), 25, 25);
  }

 private:
  // Centred lines; the box grows to two lines and no further.
  void fit() {
    // Measures the text at the box's inner width and sets the height from the number of lines. It
    // runs at every text change, so option, margin and height are written only when they differ.
    QTextDocument* document = _edit->document();
    QTextOption option = document->defaultTextOption();
    if (option.alignment() != Qt::AlignCenter) {
      option.setAlignment(Qt::AlignCenter);
      document->setDefaultTextOption(option);
    }
    if (document->documentMargin() != 0) document->setDocumentMargin(0);
    // 340 is the fixed width of 350 less the layout's margins of 5 on both sides.
    document->setTextWidth(340);
    const qreal line = QFontMetricsF(_edit->font()).lineSpacing();
    // The 0.05 absorbs small rounding excesses. With a line spacing of 30, a height of 60.5 gives
    // 2.02, less 0.05 is 1.97, so 2 lines; three lines are held at 2. The height is then 2 * 30 +
    // 20 = 80, the 20 being the top and bottom margins.
    const int lines = std::clamp(int(std::ceil(document->size().height() / line - 0.05)), 1, 2);
    const int height = int(std::ceil(lines * line)) + 20;
    if (height != this->height()) setFixedHeight(height);
  }

  QTextEdit* _edit;
};

// Microseconds since the system clock's epoch, used by save() as the name of the file.
QString templateMicros() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return QString::number(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

const std::array<TemplateSwatch, 7>& templateSwatches() {
  // The position in this table is the palette number shared by the colour circles and
  // setPaletteColor(); their limit of 7 has to change along with the table.
  static const std::array<TemplateSwatch, 7> swatches = {{
      {QColor(0xFCE4EC), QColor(0xF8BBD0), QColor(0xE91E63), QColor(0xAD1457)},
      {QColor(0xF3E5F5), QColor(0xE1BEE7), QColor(0x9C27B0), QColor(0x6A1B9A)},
      {QColor(0xE3F2FD), QColor(0xBBDEFB), QColor(0x2196F3), QColor(0x1565C0)},
      {QColor(0xE0F2F1), QColor(0xB2DFDB), QColor(0x009688), QColor(0x00695C)},
      {QColor(0xE8F5E9), QColor(0xC8E6C9), QColor(0x4CAF50), QColor(0x2E7D32)},
      {QColor(0xFBE9E7), QColor(0xFFCCBC), QColor(0xFF5722), QColor(0xD84315)},
      {QColor(0xECEFF1), QColor(0xCFD8DC), QColor(0x607D8B), QColor(0x37474F)},
  }};
  return swatches;
}

const QString& ImageTemplate::saveTitle() {
  static const QString text = QStringLiteral("ذخیره تصویر");
  return text;
}

QString ImageTemplate::notMaximizedText() {
  return QStringLiteral("فولوان تصویر طراحی شده توسط شما را در همین ابعاد پیش رو ذخیره می کند.") + QStringLiteral("\n\n") +
         QStringLiteral("لذا جهت بهبود کیفیت تصویر نهایی بهتر است تا برنامه در حالت بزرگ شده در بیاورید.");
}

const QString& ImageTemplate::savedText() {
  static const QString text = QStringLiteral("تصویر طراحی شده با موفقیت در حافظه دستگاه شما ذخیره گردید!");
  return text;
}

const QString& ImageTemplate::failedText() {
  static const QString text = QStringLiteral("ذخیره تصویر انجام نشد");
  return text;
}

// Template 1 is square and the others are 5:4 upright, so a width of 400 gives a height of 500.
// The column layout must be in place before buildControls(), which fetches it from the widget.
ImageTemplate::ImageTemplate(const InstagramState& state, int width, QWidget* parent)
    : QWidget(parent),
      _template(state.templateNumber),
      _width(width),
      _height(state.templateNumber == 1 ? width : width * 5 / 4),
      _file(state.file),
      _user(state.user) {
  setObjectName(QStringLiteral("instagramEditor"));
  // A file with photos opens on its cover, else its first one: the picture is what the post is
  // about, and the cover is the one its owner chose to show.
  _options.filePictures = _file && _file->file()->documents && !_file->file()->documents->empty();
  if (_options.filePictures && _file->file()->cover) {
    const std::vector<std::string>& photos = *_file->file()->documents;
    // A cover that is not among the photos leaves the page as it was.
    const auto cover = std::find(photos.begin(), photos.end(), *_file->file()->cover);
    if (cover != photos.end()) _page = int(cover - photos.begin());
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 10);
  column->setSpacing(0);
  buildPicture();
  column->addWidget(_picture, 0, Qt::AlignHCenter);
  buildControls(this);
  // Redraw whenever the main window gains focus (a picture changed behind its back).
  if (platform::Services* services = platform::Services::current()) {
    _mainWindow = services->windowControl().window();
    if (_mainWindow) _mainWindow->installEventFilter(this);
  }
  // The boxes are made unticked: they take the options chosen above (the file's pictures) and the
  // picture is drawn from them.
  setOptions(_options);
}

ImageTemplate::~ImageTemplate() {
  if (_mainWindow) _mainWindow->removeEventFilter(this);
}

bool ImageTemplate::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: it is handed on to the base class, so the main window still
  // handles its own activation.
  if (watched == _mainWindow && event->type() == QEvent::WindowActivate) redraw();
  return QWidget::eventFilter(watched, event);
}

// Slots count from 1 while the array counts from 0. Slot 24, the custom text, is a QTextEdit and
// is not reachable here; numbers outside 1 to 23 give null.
QLineEdit* ImageTemplate::controller(int slot) const {
  if (slot < 1 || slot > 23) return nullptr;
  return _cells[std::size_t(slot - 1)];
}

// Siblings stack in the order they are created, so this order decides what covers what: photos
// lowest, then the dark layer, the cells, the portrait and the custom text box.
void ImageTemplate::buildPicture() {
  _picture = new TemplatePicture(*this);
  _picture->setFixedSize(_width, _height);
  // Slots 1 to 23 fill the cells and the last text goes to the custom box. The texts are placed
  // once here; later redraws move and restyle the cells without touching what the user typed.
  const InstagramSlots texts = instagramSlotTexts(
      _file, _user, calendar::DateUtil::getJalaliYear(QDateTime::currentMSecsSinceEpoch()));

  // The pager reports a step of 1 or -1, and showPage() clamps the resulting page number.
  _pager = new TemplatePager([this](int step) { showPage(_page + step); }, _picture);
  _dark = new TemplateDarkLayer(_picture);
  for (int i = 0; i < 23; ++i) {
    auto* cell = new TemplateCell(texts[std::size_t(i)], _picture);
    cell->setObjectName(QStringLiteral("instagramSlot%1").arg(i + 1));
    _cells[std::size_t(i)] = cell;
  }
  _portraitView = new TemplatePortrait(&_portraitImage, [this] { pickPortrait(); }, _picture);
  const QString image = _user ? QString::fromStdString(_user->user.image.value_or(std::string())) : QString();
  _portraitAvatar = FNetworkImage::avatar(image, 65, 65, ImageBorder{Qt::white, 1.5}, _portraitView);
  // Mouse events pass through the avatar to the portrait view beneath, which opens the picker.
  _portraitAvatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  _portraitAvatar->setGeometry(0, 0, 65, 65);
  // The price and code boxes are cells 17, 19 and 18 from right to left.
  _priceBoxes = {_cells[16], _cells[18], _cells[17]};
  auto* box = new TemplateTextBox(texts[23], _picture);
  _customBox = box;
  _customText = box->edit();
}

// The order must match the actions given in buildControls() and the _row1 positions written in
// setOptions(); changing one alone would tie a label to another option.
QStringList ImageTemplate::firstRowLabels() const {
  if (_template == 1) return {QStringLiteral("ردیف سوم"), QStringLiteral("ردیف چهارم"), QStringLiteral("متن دلخواه")};
  return {QStringLiteral("فیلد اضافه"), QStringLiteral("متن دلخواه"), QStringLiteral("لایه تاریک")};
}

void ImageTemplate::buildControls(QWidget* host) {
  // The cast is unchecked: the host must already carry a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(host->layout());
  const int item = _width / 3;
  const QColor title = FColors::primaryTextColor;
  // Adds one row of equal boxes, taking labels[i] and actions[i] as a pair, so both lists need the
  // same length. The boxes are kept in that order, and setOptions() addresses them by position.
  const auto addRow = [&](const QStringList& labels, const std::vector<std::function<void(bool)>>& actions,
                          std::vector<SimpleCheckBoxItem*>& items, const QString& name) {
    auto* row = new QWidget(host);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
      auto* box = new SimpleCheckBoxItem(labels[i], title, false, actions[std::size_t(i)], item, row);
      box->setObjectName(name + QString::number(i));
      items.push_back(box);
      layout->addWidget(box);
    }
    row->setFixedWidth(_width);
    column->addWidget(row, 0, Qt::AlignHCenter);
  };
  using Flag = bool ImageTemplateOptions::*;
  // Makes a handler for one boolean option from its member pointer. It edits a copy of the current
  // options and goes through setOptions(), so the boxes and the picture change together.
  const auto flag = [this](Flag field) {
    return [this, field](bool on) {
      ImageTemplateOptions next = _options;
      next.*field = on;
      setOptions(next);
    };
  };
  if (_template == 1) {
    addRow(firstRowLabels(), {flag(&ImageTemplateOptions::thirdRow), flag(&ImageTemplateOptions::fourthRow),
                              flag(&ImageTemplateOptions::customText)},
           _row1, QStringLiteral("instagramOptionA"));
  } else {
    // This box stands for the third and fourth rows at once, which is why it has its own setter
    // instead of a single flag.
    addRow(firstRowLabels(), {[this](bool on) { setExtraField(on); }, flag(&ImageTemplateOptions::customText),
                              flag(&ImageTemplateOptions::darkLayer)},
           _row1, QStringLiteral("instagramOptionA"));
  }
  addRow({QStringLiteral("تصاویر فایل"), QStringLiteral("قیمت"), QStringLiteral("کد فایل")},
         {flag(&ImageTemplateOptions::filePictures), flag(&ImageTemplateOptions::price), flag(&ImageTemplateOptions::code)},
         _row2, QStringLiteral("instagramOptionB"));

  auto* colours = new QWidget(host);
  colours->setObjectName(QStringLiteral("instagramColors"));
  auto* row = new QHBoxLayout(colours);
  row->setContentsMargins(0, 10, 0, 10);
  row->setSpacing(0);
  row->addStretch(1);
  for (int i = 0; i < 7; ++i) {
    auto* circle = new ColorCircle(colours);
    circle->setObjectName(QStringLiteral("instagramColor%1").arg(i));
    circle->setDiameter(45);
    circle->setRingWidth(2);
    circle->setColor(templateSwatches()[std::size_t(i)].shade100);
    // Ring and tick in the swatch's strong shade, so that the tick shows on its light fill.
    circle->setRingColor(templateSwatches()[std::size_t(i)].shade500);
    circle->setCheckSize(22);
    circle->setTapAction([this, i] { setPaletteColor(i); });
    _circles[std::size_t(i)] = circle;
    row->addWidget(circle);
    row->addStretch(1);
  }
  colours->setFixedWidth(_width);
  _colours = colours;
  column->addWidget(colours, 0, Qt::AlignHCenter);

  _saveButton = new FButton(QStringLiteral("ذخیره تصاویر"), host);
  _saveButton->setObjectName(QStringLiteral("instagramSave"));
  _saveButton->setBoxSize(_width, 55);
  // The save is a coroutine; detaching lets it run on after this handler returns.
  _saveButton->setTapAction([this] { save().detach(); });
  column->addWidget(_saveButton, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  // The label's size follows the same ratio as save() uses for a post, so the two have to be
  // changed together.
  _postButton = new FButton(QStringLiteral("ذخیره برای پست (%1 × %2)").arg(kPostWidth).arg(_template == 1 ? kPostWidth : kPostWidth * 5 / 4),
                            host);
  _postButton->setObjectName(QStringLiteral("instagramSavePost"));
  _postButton->setBoxSize(_width, 55);
  _postButton->setTapAction([this] { save(kPostWidth).detach(); });
  column->addWidget(_postButton, 0, Qt::AlignHCenter);
}

// Zero, negative and unchanged widths are ignored. The controls have fixed widths and do not
// follow by themselves, so they are resized one by one before redraw() lays out the picture anew.
void ImageTemplate::setPictureWidth(int width) {
  if (width == _width || width <= 0) return;
  _width = width;
  _height = _template == 1 ? width : width * 5 / 4;
  _picture->setFixedSize(_width, _height);
  for (auto* items : {&_row1, &_row2}) {
    for (SimpleCheckBoxItem* item : *items) item->setFixedWidth(_width / 3);
    // The parent of the first box is the row widget made in buildControls().
    if (!items->empty()) items->front()->parentWidget()->setFixedWidth(_width);
  }
  _colours->setFixedWidth(_width);
  _saveButton->setBoxSize(_width, 55);
  _postButton->setBoxSize(_width, 55);
  redraw();
}

void ImageTemplate::setOptions(const ImageTemplateOptions& options) {
  _options = options;
  if (_template == 1) {
    // Template 1 has no box for the dark layer, so a flag passed in is dropped instead of staying
    // on unseen.
    _options.darkLayer = false;
    _row1[0]->setValue(_options.thirdRow);
    _row1[1]->setValue(_options.fourthRow);
    _row1[2]->setValue(_options.customText);
  } else {
    _row1[0]->setValue(_options.extraField());
    _row1[1]->setValue(_options.customText);
    _row1[2]->setValue(_options.darkLayer);
  }
  _row2[0]->setValue(_options.filePictures);
  _row2[1]->setValue(_options.price);
  _row2[2]->setValue(_options.code);
  redraw();
}

void ImageTemplate::setExtraField(bool on) {
  // Both rows change in one step, which gives one redraw and no moment with half the column on.
  ImageTemplateOptions next = _options;
  next.thirdRow = on;
  next.fourthRow = on;
  setOptions(next);
}

void ImageTemplate::setPaletteColor(int index) {
  // The number indexes the swatch table directly in the layouts, so one out of range is refused
  // here.
  if (index < 0 || index >= 7) return;
  _palette = index;
  redraw();
}

// Nothing waits for the result; takePicture() redraws when the picture is ready and reports a
// refusal itself.
void ImageTemplate::setBackgroundPicture(const QString& path) { static_cast<void>(takePicture(path, false)); }

void ImageTemplate::setPortrait(const QString& path) { static_cast<void>(takePicture(path, true)); }

// The path is taken by value because the coroutine can pause, and a reference to the caller's
// string might not last that long.
OwnedTask<> ImageTemplate::takePicture(QString path, bool portrait) {
  // Taken as a file's pictures are: raster only, decoded no larger than it is shown (an SVG would
  // be drawn at any size it names); one past the pixel cap is reduced first, off the interface
  // thread, and a later pick of the same slot wins over a reduction still running.
  const int ticket = ++_picks[portrait ? 1 : 0];
  const qint64 cap = platform::Deployment::current().pictureDownload.maxPixels;
  // Measured in device pixels, so the portrait asks for 130 by 130 on a screen with ratio 2. It is
  // a function because the editor's size may change during the wait and is read again for the
  // second decode.
  const auto box = [this, portrait] { return (portrait ? QSize(65, 65) : QSize(_width, _height)) * devicePixelRatioF(); };
  QString error;
  QImage image = RasterImage::decodeFile(path, box(), cap, &error);
  if (image.isNull()) {
    // Reached when the direct decode gave nothing; the reduced bytes are then decoded under the
    // same cap.
    const std::optional<QByteArray> bytes = co_await Luban::fitPicture(path, cap, std::numeric_limits<qint64>::max());
    // If a first pick holds ticket 1 and a second raises the counter to 2, the first stops here
    // and the newer picture stays. Background and portrait count separately, so neither cancels
    // the other.
    if (ticket != _picks[portrait ? 1 : 0]) co_return;
    if (bytes) {
      QBuffer buffer;
      buffer.setData(*bytes);
      buffer.open(QIODevice::ReadOnly);
      image = RasterImage::decode(&buffer, box(), cap, &error);
    }
  }
  // A refused picture leaves the earlier path and image untouched.
  if (image.isNull()) {
    qCDebug(lcImageTemplate) << "picture refused:" << path << error;
    Utility::showSnack(Luban::refusedText(), true);
    co_return;
  }
  if (portrait) {
    _portrait = path;
    _portraitImage = image;
  } else {
    _background = path;
    _backgroundImage = image;
  }
  redraw();
}

// The chosen path goes to the setter passed as `apply`, so background and portrait share one way
// of opening a dialog.
QFileDialog* ImageTemplate::openPicker(const QString& name, void (ImageTemplate::*apply)(const QString&)) {
  // Not modal and owned by the editor: a pick that comes after the editor ended goes with it.
  QFileDialog* picker = platform::FilePicker::openDialog(this, QStringLiteral("انتخاب تصویر"),
                                                        QStringLiteral("تصاویر (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"), false);
  picker->setObjectName(name);
  // The dialog deletes itself when closed, whether or not a file was chosen.
  picker->setAttribute(Qt::WA_DeleteOnClose);
  connect(picker, &QFileDialog::fileSelected, this, [this, apply](const QString& file) {
    if (!file.isEmpty()) (this->*apply)(file);
  });
  picker->open();
  return picker;
}

QFileDialog* ImageTemplate::backgroundPicker() const { return qobject_cast<QFileDialog*>(_backgroundPicker.data()); }
QFileDialog* ImageTemplate::portraitPicker() const { return qobject_cast<QFileDialog*>(_portraitPicker.data()); }

void ImageTemplate::pickBackground() {
  // A picker that is still open is kept, so repeated taps do not stack dialogs.
  if (_backgroundPicker) return;
  _backgroundPicker = openPicker(QStringLiteral("instagramBackgroundPicker"), &ImageTemplate::setBackgroundPicture);
}

void ImageTemplate::pickPortrait() {
  if (_portraitPicker) return;
  _portraitPicker = openPicker(QStringLiteral("instagramPortraitPicker"), &ImageTemplate::setPortrait);
}

void ImageTemplate::showPage(int index) {
  const std::vector<std::string> photos =
      _file && _file->file()->documents ? *_file->file()->documents : std::vector<std::string>{};
  // This return must come before the clamp below, whose upper limit would be -1 for an empty list.
  if (photos.empty()) {
    delete _pagerImage;
    _pagerImage = nullptr;
    return;
  }
  // Pages stop at the ends and do not wrap: with five photos, index 5 becomes 4 and -1 becomes 0.
  _page = std::clamp(index, 0, int(photos.size()) - 1);
  FNetworkImage::Options options;
  options.url = QString::fromStdString(photos[std::size_t(_page)]);
  options.fit = ImageFit::cover;
  options.filterQuality = FilterQuality::low;
  auto* image = qobject_cast<FNetworkImage*>(_pagerImage);
  // redraw() comes here each time photos are on, so the widget is kept while its address is the
  // same and the photo is not built again.
  if (image && image->options().url == options.url) return;
  delete _pagerImage;
  image = new FNetworkImage(options, _pager);
  // Lets the drag reach the pager under the photo.
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  image->setGeometry(_pager->rect());
  image->show();
  _pagerImage = image;
}

void ImageTemplate::redraw() {
  ++_redraws;
  const int w = _width, h = _height;
  // Everything is hidden first, so a cell that the current options leave out disappears without
  // the layouts having to name it. A hidden cell keeps its text.
  for (QLineEdit* cell : _cells) cell->hide();
  _pager->setVisible(_options.filePictures);
  _pager->setGeometry(0, 0, w, h);
  if (_options.filePictures) {
    showPage(_page);
    if (_pagerImage) _pagerImage->setGeometry(0, 0, w, h);
  }
  _dark->setGeometry(0, 0, w, h);
  // Template 1 has no dark layer; for the others the option decides.
  _dark->setVisible(_template >= 2 && _template <= 4 && _options.darkLayer);
  if (_template == 1) layoutTemplate1(w, h);
  else if (_template == 2 || _template == 3) layoutColumns(w, h);
  else if (_template == 4) layoutTemplate4(w, h);
  layoutCommon(w, h);
  for (std::size_t i = 0; i < _circles.size(); ++i) _circles[i]->setSelected(int(i) == _palette);
  _picture->update();
}

void ImageTemplate::layoutTemplate1(int w, int h) {
  const std::array<std::pair<QColor, QColor>, 4> columns = {
      {{kPurple500, Qt::white}, {kDeepOrange500, Qt::black}, {kTeal500, Qt::white}, {kAmber500, Qt::black}}};
  struct Row {
    int top, height;
    qreal opacity;
    bool shown;
  };
  // Tops are fixed, so switching on the fourth row without the third leaves the third's 30 pixels
  // empty.
  const std::array<Row, 4> rows = {{{0, 38, 0.9, true},
                                    {38, 34, 0.7, true},
                                    {72, 30, 0.6, _options.thirdRow},
                                    {102, 30, 0.6, _options.fourthRow}}};
  for (int r = 0; r < 4; ++r) {
    if (!rows[std::size_t(r)].shown) continue;
    for (int c = 0; c < 4; ++c) {
      // Cells run row by row, four to a row: r = 1 and c = 2 is _cells[6], which is slot 7.
      auto* cell = static_cast<TemplateCell*>(_cells[std::size_t(r * 4 + c)]);
      // Both edges come from the full width, so neighbours share an edge despite the rounding: at
      // 402 the first cell spans 301 to 402 and the second 201 to 301.
      const int left = w * (3 - c) / 4, right = w * (4 - c) / 4;  // the first column at the right
      cell->setGeometry(left, rows[std::size_t(r)].top, right - left, rows[std::size_t(r)].height);
      cell->shape(columns[std::size_t(c)].first, columns[std::size_t(c)].second, rows[std::size_t(r)].opacity, 18);
      cell->show();
    }
  }
  const TemplateSwatch& swatch = templateSwatches()[std::size_t(_palette)];
  // The two information rows hang from the bottom edge: at a height of 500 they start at 431 and
  // 462, leaving one pixel between them and eight below.
  const std::array<std::pair<int, QColor>, 2> info = {{{h - 39 - 30, swatch.shade500}, {h - 8 - 30, swatch.shade800}}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      // Cells 19 to 22 in pairs, the first of a pair at the right.
      auto* cell = static_cast<TemplateCell*>(_cells[std::size_t(19 + r * 2 + c)]);
      const int left = c == 0 ? w / 2 : 0, right = c == 0 ? w : w / 2;
      cell->setGeometry(left, info[std::size_t(r)].first, right - left, 30);
      cell->shape(info[std::size_t(r)].second, Qt::white, 1, 18);
      cell->show();
    }
  }
}

// Serves templates 2 and 3, which differ in their curves: 8 pixels on one inner corner against 20
// on both. Cells 0 to 7 form the right column and 8 to 15 the optional left one.
void ImageTemplate::layoutColumns(int w, int h) {
  const qreal radius = _template == 2 ? 8 : 20;
  const bool both = _template == 3;
  // Widths and opacities mirror around the middle, so the column bulges towards its centre. Both
  // lists need one entry for each of the eight cells.
  const std::array<int, 8> widths = {90, 105, 120, 135, 135, 120, 105, 90};
  const std::array<qreal, 8> opacities = {0.6, 0.7, 0.8, 0.9, 0.9, 0.8, 0.7, 0.6};
  const auto column = [&](int first, bool right, const QColor& upper, const QColor& upperText, const QColor& lower,
                          const QColor& lowerText) {
    for (int i = 0; i < 8; ++i) {
      auto* cell = static_cast<TemplateCell*>(_cells[std::size_t(first + i)]);
      const int width = widths[std::size_t(i)];
      // The rows have fixed places whatever the picture's height: the first starts at 50 and the
      // eighth at 330, ending at 370.
      cell->setGeometry(right ? w - width : 0, 50 + 40 * i, width, 40);
      // Only the inner side curves: its upper corner in the first half, its lower in the second.
      const bool upperHalf = i < 4;
      const qreal top = upperHalf || both ? radius : 0, bottom = !upperHalf || both ? radius : 0;
      // The inner side is the left one for the right column and the right one for the left column,
      // so the two radii swap places in the corner order.
      const TemplateCorners corners = right ? TemplateCorners{top, 0, 0, bottom} : TemplateCorners{0, top, bottom, 0};
      cell->shape(upperHalf ? upper : lower, upperHalf ? upperText : lowerText, opacities[std::size_t(i)], 18, corners);
      cell->show();
    }
  };
  column(0, true, kDeepPurple600, Qt::white, kDeepOrange600, Qt::black);
  if (_options.extraField()) column(8, false, kTeal500, Qt::white, kAmber500, Qt::black);
  const TemplateSwatch& swatch = templateSwatches()[std::size_t(_palette)];
  const int inner = w - 40;
  const std::array<std::pair<int, QColor>, 2> info = {{{h - 39 - 30, swatch.shade500}, {h - 8 - 30, swatch.shade800}}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      auto* cell = static_cast<TemplateCell*>(_cells[std::size_t(19 + r * 2 + c)]);
      // The block keeps 20 pixels free at both sides, and c = 0 takes the right half.
      const int left = 20 + (c == 0 ? inner / 2 : 0), right = 20 + (c == 0 ? inner : inner / 2);
      cell->setGeometry(left, info[std::size_t(r)].first, right - left, 30);
      TemplateCorners corners{0, 0, 0, 0};
      // One corner is rounded per cell, the one on the outside of the block, so the four cells
      // read as a single rounded panel.
      if (r == 0) corners = c == 0 ? TemplateCorners{0, radius, 0, 0} : TemplateCorners{radius, 0, 0, 0};
      else corners = c == 0 ? TemplateCorners{0, 0, radius, 0} : TemplateCorners{0, 0, 0, radius};
      cell->shape(info[std::size_t(r)].second, Qt::white, 1, 18, corners);
      cell->show();
    }
  }
}

void ImageTemplate::layoutTemplate4(int w, int h) {
  const std::array<qreal, 8> opacities = {0.6, 0.7, 0.8, 0.9, 0.9, 0.8, 0.7, 0.6};
  const auto column = [&](int first, bool right, const QColor& upper, const QColor& upperText, const QColor& lower,
                          const QColor& lowerText) {
    for (int i = 0; i < 8; ++i) {
      auto* cell = static_cast<TemplateCell*>(_cells[std::size_t(first + i)]);
      // Cells have one width here, since the slanted edge gives the column its shape. The clipper
      // is given the same 140 by 40.
      cell->setGeometry(right ? w - 140 : 0, 50 + 40 * i, 140, 40);
      // The inner side slants, zigzagging down the column.
      const DiagonalClipper clip{!right, i % 2 == 0, 140, 40};
      const bool upperHalf = i < 4;
      cell->shape(upperHalf ? upper : lower, upperHalf ? upperText : lowerText, opacities[std::size_t(i)], 18, {0, 0, 0, 0}, clip);
      cell->show();
    }
  };
  column(0, true, kDeepPurple600, Qt::white, kDeepOrange600, Qt::black);
  if (_options.extraField()) column(8, false, kTeal500, Qt::white, kAmber500, Qt::black);
  const TemplateSwatch& swatch = templateSwatches()[std::size_t(_palette)];
  // Halving twice keeps the block centred on odd sizes: at 403 a cell is 176 wide and the block
  // starts at 25.
  const int cellWidth = (w - 50) / 2;
  const int left = (w - 2 * cellWidth) / 2;
  // The rows are 35 high here: at a height of 500 they start at 421 and 457, one pixel apart, and
  // end eight above the edge.
  const std::array<std::pair<int, QColor>, 2> info = {{{h - 44 - 35, swatch.shade500}, {h - 8 - 35, swatch.shade800}}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      auto* cell = static_cast<TemplateCell*>(_cells[std::size_t(19 + r * 2 + c)]);
      cell->setGeometry(c == 0 ? left + cellWidth : left, info[std::size_t(r)].first, cellWidth, 35);
      // The outer sides slant: the block narrows towards the middle line between the rows.
      const DiagonalClipper clip{c == 0, r == 1, qreal(cellWidth), 35};
      cell->shape(info[std::size_t(r)].second, Qt::white, 1, 18, {0, 0, 0, 0}, clip);
      cell->show();
    }
  }
}

// Places what the templates share. An unknown template number hides these parts, as no layout
// would have placed the rest.
void ImageTemplate::layoutCommon(int w, int h) {
  const bool valid = _template >= 1 && _template <= 4;
  _portraitView->setVisible(valid);
  // Centred near the bottom edge; at a height of 500 its top is at 429, or 424 in template 4,
  // whose information rows are taller.
  _portraitView->move((w - 65) / 2, h - (_template == 4 ? 11 : 6) - 65);
  // The avatar lies over the portrait view, so it has to be hidden for a chosen picture to be
  // seen.
  _portraitAvatar->setVisible(_portraitImage.isNull());
  _portraitView->update();

  const bool rounded = _template != 1;
  const int top = h - 75 - 35;
  const int middle = _options.code ? 80 : 70;
  // With a width of 400 and the code on, half is (400 - 10 - 80) / 2 = 155: the left box ends at
  // 155, the code spans 160 to 240 and the right box starts at 245. With the code off, half is 160
  // and 80 pixels stay open between the price boxes.
  const int half = (w - 10 - middle) / 2;
  auto* part = static_cast<TemplateCell*>(_priceBoxes[0]);
  auto* code = static_cast<TemplateCell*>(_priceBoxes[1]);
  auto* whole = static_cast<TemplateCell*>(_priceBoxes[2]);
  part->setGeometry(w - half, top, half, 35);
  part->shape(kTemplateBoxColor, kTemplateBoxText, 1, 18, rounded ? TemplateCorners{15, 0, 0, 15} : TemplateCorners{0, 0, 0, 0});
  // Takes what is left of the width instead of `half`, so an odd pixel goes into this box and the
  // gaps stay at 5.
  whole->setGeometry(0, top, w - half - 10 - middle, 35);
  whole->shape(kTemplateBoxColor, kTemplateBoxText, 1, 18, rounded ? TemplateCorners{0, 15, 15, 0} : TemplateCorners{0, 0, 0, 0});
  code->setGeometry(w - half - 5 - 80, top, 80, 35);
  // Half of the 35 pixel height, which gives the code box round ends.
  const qreal codeRadius = rounded ? 17.5 : 0;
  code->shape(kTemplateBoxColor, kTemplateBoxText, 1, 14, {codeRadius, codeRadius, codeRadius, codeRadius});
  part->setVisible(valid && _options.price);
  whole->setVisible(valid && _options.price);
  code->setVisible(valid && _options.code);

  _customBox->setVisible(valid && _options.customText);
  // Template 1 has rows along its top, so the custom text sits in the middle there; in the others
  // the top edge is free.
  const int boxTop = _template == 1 ? (h - _customBox->height()) / 2 : 0;
  _customBox->move((w - _customBox->width()) / 2, boxTop);
  _customBox->raise();
}

// The single way a failed save is reported: the reason goes to the log and, under the general
// text, to the user.
void ImageTemplate::failed(const QString& reason) {
  qCDebug(lcImageTemplate) << "save failed:" << reason;
  MessageDialog dialog;
  dialog.title = saveTitle();
  dialog.message = failedText() + QStringLiteral("\n") + reason;
  dialog.image = QStringLiteral("cancel");
  dialog.imageColor = kRed500;
  dialog.buttonText = QStringLiteral("باشه");
  dialog.show(this);
}

namespace {

// The picture drawn at `size`: text and shapes are drawn at that size, not stretched from the
// screen's pixels.
QImage drawnAt(QWidget* picture, QSize size) {
  const QSize shown = picture->size();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared before anything is blended onto it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  // The painter is scaled, not a finished image: a 400 by 500 picture drawn at 1000 by 1250 gets a
  // factor of 2.5, and its text is laid down at that larger size.
  painter.scale(qreal(image.width()) / shown.width(), qreal(image.height()) / shown.height());
  // Children are included because the cells, photos and portrait are child widgets; those hidden
  // by redraw() stay out of the result.
  picture->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  painter.end();
  return image;
}

}  // namespace

// Saves at the given post width, or at the size on screen when the width is not positive. Each
// failing step reports its reason and ends the task, so the success message is reached only after
// the file is written.
OwnedTask<> ImageTemplate::save(int postWidth) {
  platform::Services* services = platform::Services::current();
  if (services && !services->windowControl().isMaximized()) {
    MessageDialog dialog;
    dialog.title = saveTitle();
    dialog.message = notMaximizedText();
    dialog.image = QStringLiteral("cancel");
    dialog.imageColor = kRed500;
    dialog.buttonText = QStringLiteral("بزرگ کردن");
    // The button enlarges the window and nothing more; the user presses save again once the
    // picture has its new size.
    dialog.onPressed = [] {
      if (platform::Services* current = platform::Services::current()) current->windowControl().maximize();
    };
    dialog.show(this);
    co_return;
  }
  const QString folder = FileUtil::documentsDir() + QStringLiteral("/folvan");
  // mkpath() also succeeds when the folder is already there, so a failure means it could not be
  // made.
  if (!QDir().mkpath(folder)) {
    failed(QStringLiteral("پوشه ") + platform::pathAsWritten(folder) + QStringLiteral(" ساخته نشد"));
    co_return;
  }
  if (!isVisible()) co_return;
  // A moment for the last keystroke and option to be drawn.
  co_await QCoro::sleepFor(std::chrono::milliseconds(20));
  // Checked again because the page may have been left during the pause.
  if (!isVisible()) co_return;
  const QSize post(postWidth, _template == 1 ? postWidth : postWidth * 5 / 4);
  // grab() copies the widget as the screen shows it, while drawnAt() paints it afresh at the
  // post's size.
  const QImage image = postWidth > 0 ? drawnAt(_picture, post) : _picture->grab().toImage();
  if (image.isNull()) {
    failed(QStringLiteral("تصویر گرفته نشد"));
    co_return;
  }
  // Two saves in one microsecond would share a name: the second gets " (2)".
  const QString base = folder + QLatin1Char('/') + templateMicros();
  QString path = base + QStringLiteral(".png");
  for (int n = 2; QFileInfo::exists(path); ++n) path = base + QStringLiteral(" (%1).png").arg(n);
  QImageWriter writer(path, "png");
  // The writer's own error text is passed on, so the user sees the cause.
  if (!writer.write(image)) {
    failed(writer.errorString());
    co_return;
  }
  // One file, and the message says where it is.
  _saved.emplace_back(path, path);
  MessageDialog dialog;
  dialog.title = saveTitle();
  dialog.message = savedText() + QStringLiteral("\n") + platform::pathAsWritten(path);
  dialog.buttonText = QStringLiteral("باز کردن");
  // The picture itself, in the system's viewer; with none, the user is told so and offered its
  // folder, as the exports do.
  const QString opened = path;
  // The message can outlast the editor; the guarded pointer makes its button do nothing in that
  // case.
  QPointer<ImageTemplate> page = this;
  dialog.onPressed = [opened, page] {
    if (page) SavedFileOpener::open(opened, page);
  };
  dialog.show(this);
}

}  // namespace app
