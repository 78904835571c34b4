/*
 * Lays out the read-only details of a file record as a scrolling column of rows, and lets the user
 * try out a trade of deposit against rent by dragging a handle. The detailsform functions decide
 * what is shown and in which colours, and the small widgets at the top paint it.
 * FileDetailsForm::reload ties them together: it fetches the form cards for the record's trade and
 * property types, builds a new list of rows and swaps it into the scroll area. A drag in
 * RentChangeable is reported to the form, which locks its scroll bar and passes the news on. Edits
 * to media leave as events to the bloc, which may be absent.
 */
#include "app/file/details/file_details_form.h"

#include "app/file/create/file_media_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/util/file_util.h"
#include "app/common/util/hex_color.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_network_image.h"
#include "app/file/details/state/file_details_bloc.h"
#include "app/map/map_open_model.h"
#include "app/map/mini_map.h"
#include "app/media/media_full_screen_page.h"
#include "calendar/date_util.h"
#include "common/widget/kit_paint.h"
#include "local_database/entities/city.h"
#include "local_database/entities/file.h"
#include "local_database/entities/file_item_template.h"
#include "local_database/entities/location.h"
#include "local_database/util/util.h"
#include "repository/form_repository.h"

namespace app {

namespace {

constexpr int kGap = 3;
// Shared by the pair rows and the price row of the rent panel, which keeps the two the same
// height.
constexpr int kInputRowHeight = 60;
// Joins the hashtag names within a single stored string; hashtagCard splits on it.
const QString kHashtagSeparator = QStringLiteral("#,#,#,#");

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Null when there are no settings or no template is chosen; each colour function then falls back
// to a fixed blue.
std::shared_ptr<localdb::FileItemTemplate> chosenTemplate() {
  if (!Statics::currentSettings) return nullptr;
  return Statics::currentSettings->fileItemTemplate.target();
}

// Missing settings count as colouring switched on.
bool labelColouring() { return !Statics::currentSettings || Statics::currentSettings->fileColor; }

// A whole number above zero, read from a stored value.
std::optional<std::int64_t> positiveWhole(const std::string& value) {
  // Without the Unicode option \d matches ASCII digits alone, so the stored text goes through
  // fixNumbers before the match. A sign, a point or a comma still present after that makes the
  // value count as no number.
  static const QRegularExpression whole(QStringLiteral("^\\d+$"));
  const QString text = qs(localdb::Util::fixNumbers(value)).trimmed();
  if (!whole.match(text).hasMatch()) return std::nullopt;
  // Digits alone are not enough: a run too long for 64 bits passes the pattern but fails here, and
  // 0 is turned away as well.
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (!ok || n <= 0) return std::nullopt;
  return n;
}

QString grouped(const std::string& value, bool currency) {
  return currency ? qs(localdb::Util::putComma(std::nullopt, value)) : qs(value);
}

// Two values side by side, each a title above its value on its own band.
class DetailsPairRow : public QWidget {
 public:
  // An entry with neither title nor value is left out of the accessible text. paintEvent still
  // fills its band, so a row made for one input shows a blank second half.
  DetailsPairRow(QColor back, QString t1, QString v1, QString t2, QString v2, QWidget* parent = nullptr)
      : QWidget(parent), _back(back), _t{t1, t2}, _v{v1, v2} {
    setFixedHeight(kInputRowHeight);
    // Painted, so a reader of the screen is told its titles and values.
    QStringList read;
    for (int i = 0; i < 2; ++i)
      if (!_t[i].isEmpty() || !_v[i].isEmpty()) read << _t[i] + QStringLiteral(": ") + _v[i];
    setAccessibleName(read.join(QLatin1Char('\n')));
  }
  QString value(int i) const { return _v[i]; }
  QString title(int i) const { return _t[i]; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At width 390 each band is 192 wide, at 0 and at 198, which leaves a strip of 6 between them;
    // an odd width leaves 5.
    const int half = (width() - 5) / 2;
    for (int i = 0; i < 2; ++i) {
      // The first value stands at the right, as the text runs.
      const QRect band(i == 0 ? width() - half : 0, 0, half, height());
      p.fillRect(band, _back);
      p.setPen(FColors::tertiaryTextColor);
      p.setFont(appFont(14));
      p.drawText(band.adjusted(4, 4, -4, -height() / 2), Qt::AlignCenter, _t[i]);
      p.setPen(FColors::primaryTextColor);
      p.setFont(appFont(18, QFont::Bold));
      // In a row 60 high the title box runs from 4 to 30 and the value box from 24 to 58. The
      // overlap of 6 gives the larger value font room. The text is elided with the painter's
      // metrics, so the bold font has to be set first.
      const QRect valueBox = band.adjusted(4, height() / 2 - 6, -4, -2);
      p.drawText(valueBox, Qt::AlignCenter, p.fontMetrics().elidedText(_v[i], Qt::ElideRight, valueBox.width()));
    }
  }

 private:
  QColor _back;
  QString _t[2];
  QString _v[2];
};

class DetailsBanner : public QLabel {
 public:
  DetailsBanner(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
    setFixedHeight(40);
    setAlignment(Qt::AlignCenter);
    setFont(appFont(16, QFont::Bold));
    setStyleSheet(QStringLiteral("background:%1;color:white;").arg(materialColor(MaterialSwatch::red, 400).name()));
  }
};

// Returns a label without a parent; adding it to the column gives it an owner.
QLabel* textRow(const QString& text, QColor back, bool links) {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(appFont(16, QFont::Bold));
  label->setContentsMargins(8, 8, 8, 8);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, back);
  palette.setColor(QPalette::WindowText, FColors::primaryTextColor);
  label->setPalette(palette);
  // Escaping comes first: done after the line breaks or links were put in, it would turn them into
  // visible text, and left out, signs in the stored text would be read as markup.
  QString html = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  if (links) {
    // The match stops at white space or at an opening angle bracket, so an address at the end of a
    // line does not swallow the break inserted above.
    static const QRegularExpression url(QStringLiteral("(https?://[^\\s<]+)"));
    html.replace(url, QStringLiteral("<a href=\"\\1\">\\1</a>"));
    // QLabel does not open links itself unless told to, so the signal hands them to the program's
    // own opener.
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { Utility::openLink(link); });
  }
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<div style=\"line-height:140%\">%1</div>").arg(html));
  return label;
}

// The code and the date, with the register picture over their middle.
class DetailsDateRow : public QWidget {
 public:
  DetailsDateRow(QColor back, QString code, QString date, const QString& image, std::function<void()> onTap)
      : _back(back), _code(std::move(code)), _date(std::move(date)) {
    setFixedHeight(40);
    auto* avatar = FNetworkImage::avatar(image, 38, 38, ImageBorder{FColors::cardBg, 1}, this);
    avatar->setObjectName(QStringLiteral("detailsRegisterImage"));
    // The avatar receives the mouse events that fall on it, so this row watches them through a
    // filter to learn of a tap.
    avatar->installEventFilter(this);
    // A widget not yet shown gets its resize event later, so _avatar is set by the time
    // resizeEvent uses it.
    _avatar = avatar;
    _onTap = std::move(onTap);
  }
  QString code() const { return _code; }
  QString date() const { return _date; }

 protected:
  // Half of 38 is 19, which centres the picture; in a row of 40 it leaves one pixel above and one
  // below.
  void resizeEvent(QResizeEvent*) override { _avatar->setGeometry(width() / 2 - 19, 1, 38, 38); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _avatar && event->type() == QEvent::MouseButtonRelease && _onTap) _onTap();
    // False lets the avatar handle the event as well; the filter only listens.
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _back);
    p.setPen(FColors::primaryTextColor);
    p.setFont(appFont(18));
    const int half = width() / 2;
    p.drawText(QRect(half, 0, width() - half, height()), Qt::AlignCenter, _code);
    p.drawText(QRect(0, 0, half, height()), Qt::AlignCenter, _date);
  }

 private:
  QColor _back;
  QString _code;
  QString _date;
  QWidget* _avatar = nullptr;
  std::function<void()> _onTap;
};

// A card's title over its chips in rows of three.
class DetailsChipCard : public QWidget {
 public:
  DetailsChipCard(QString title, QStringList chips, QColor back, QColor titleColor)
      : _title(std::move(title)), _chips(std::move(chips)), _back(back), _titleColor(titleColor) {
    // Rounds up to whole rows of three: 4 chips give (4 + 2) / 3 = 2 rows and a height of 40 + 80
    // + 6 = 126. paintEvent relies on the same 40 for the title and 40 for a row.
    const int rowsOfChips = int((_chips.size() + 2) / 3);
    setFixedHeight(40 + rowsOfChips * 40 + 6);
    setAccessibleName(_title + QStringLiteral(": ") + _chips.join(QStringLiteral("، ")));
  }
  const QStringList& chips() const { return _chips; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _back);
    p.setPen(_titleColor);
    p.setFont(appFont(18, QFont::Bold));
    p.drawText(QRect(8, 0, width() - 16, 40), Qt::AlignCenter, _title);
    // At width 316 a cell is 100 wide. Chip 0 then starts at 316 - 8 - 100 + 3 = 211 and is 94
    // wide, and chip 3 starts the second row at the same x with y = 82.5.
    const qreal cell = (width() - 16) / 3.0;
    for (int i = 0; i < _chips.size(); ++i) {
      const int row = i / 3;
      const int col = i % 3;
      // The first chip of a row stands at the right.
      const QRectF box(width() - 8 - (col + 1) * cell + 3, 40 + row * 40 + 2.5, cell - 6, 35);
      p.setPen(Qt::NoPen);
      p.setBrush(FColors::nightMode ? FColors::secondaryBackground : QColor(255, 255, 255, 200));
      p.drawRoundedRect(box, 17.5, 17.5);
      QFont font = appFont(16);
      const int room = int(box.width()) - 12;
      // Steps the font down until the text fits, to 10 at the smallest. A chip still too wide at
      // 10 is cut with an ellipsis below.
      for (int size = 16; size > 9 && QFontMetrics(font).horizontalAdvance(_chips[i]) > room; --size)
        font = appFont(size);
      p.setFont(font);
      p.setPen(FColors::primaryTextColor);
      p.drawText(box, Qt::AlignCenter, QFontMetrics(font).elidedText(_chips[i], Qt::ElideRight, room));
    }
  }

 private:
  QString _title;
  QStringList _chips;
  QColor _back;
  QColor _titleColor;
};

}  // namespace

// --- what the form shows ---

namespace detailsform {

// Splits the input indices into rows of two. An odd count puts a lone input in the row before the
// last pair: 5 gives {0,1}, {2}, {3,4} and 3 gives {0}, {1,2}. Every index from 0 to count - 1
// appears once and in order.
std::vector<std::vector<int>> inputRows(int count) {
  std::vector<std::vector<int>> rows;
  if (count <= 0) return rows;
  // One input needs its own answer, since the odd branch below would reach back to index 1 - 3 =
  // -2.
  if (count == 1) return {{0}};
  const bool odd = count % 2 == 1;
  const int paired = odd ? count - 3 : count;
  for (int i = 0; i < paired; i += 2) rows.push_back({i, i + 1});
  if (odd) {
    rows.push_back({count - 3});
    rows.push_back({count - 2, count - 1});
  }
  return rows;
}

// Decides between the request wording and the owner wording, here in chipTexts and in the contact
// sheet. Types 9 to 12 lie between the two ranges and are not requests.
bool isRequest(std::int64_t t) { return (t >= 5 && t <= 8) || (t >= 13 && t <= 16); }

// Copies the inputs of a card that get a pair row of their own. The file's code and its address
// and city are left out because reload shows them in the date row and the address text.
std::vector<localdb::FormInput> mainInputs(const localdb::FormCard& card, bool rentPanel) {
  std::vector<localdb::FormInput> out;
  for (const localdb::FormInput& input : card.inputs) {
    const std::string parent = input.parentKey.value_or("");
    const std::string key = input.key.value_or("");
    if (parent == "district" || parent == "customer" || parent == "guard" || parent == "code") continue;
    if (key == "address" || key == "city") continue;
    // The panel draws the prices itself, so with it on they would appear twice.
    if (rentPanel && parent == "price") continue;
    out.push_back(input);
  }
  return out;
}

// The four prices are tested for presence, not for size, so a stored 0 still allows the panel.
// convert needs both ends of both ranges: price1 to price3 and price2 to price4.
bool showsRentPanel(const localdb::FileModel& file) {
  const localdb::File& f = *file.file();
  return f.tradeType == 2 && file.isRentChangeable() && f.price1 && f.price2 && f.price3 && f.price4;
}

// Turns the parts of a card that have a value in this file into short texts. An empty result tells
// reload to leave the card out.
QStringList chipTexts(localdb::FormCard& card, const localdb::FileModel& file) {
  const bool request = isRequest(file.file()->tradeType);
  auto text = [&](const localdb::FormToggle& t) {
    return qs((request ? t.requestTitle : t.title).value_or(std::string()));
  };
  QStringList chips;
  for (std::size_t i = 0; i < card.toggles.size(); ++i) {
    localdb::FormToggle& toggle = card.toggles[i];
    const std::string parent = toggle.parentKey.value_or("");
    // These toggles are taken as they come, without asking the file for a value. Those of the
    // hashtag card were built from the file's own names, so there is nothing left to look up.
    if (parent == "hashtag" || parent == "district") {
      chips << text(toggle);
      continue;
    }
    if (!file.get(nullptr, &toggle).empty()) chips << text(toggle);
    // Attached toggles and inputs are looked at whether or not their parent toggle has a value
    // itself.
    for (const localdb::FormToggle& attached : toggle.attachedToggles)
      if (!file.get(nullptr, &attached).empty()) chips << text(attached);
    for (const localdb::FormInput& input : toggle.attachedInputs) {
      if (input.parentKey.value_or("") == "tenant") continue;
      if (input.key.value_or("").find("price") != std::string::npos) continue;
      // Values that are not whole numbers above zero give no chip, so an input holding "0" or free
      // text stays out of sight.
      if (const auto n = positiveWhole(file.get(&input)))
        chips << qs(input.getTitle(file.file()->tradeType)) + QLatin1Char(' ') +
                     (input.currency ? qs(localdb::Util::putComma(*n)) : QString::number(*n));
    }
  }
  if (card.stepper.hasTarget()) {
    if (const auto stepper = card.stepper.target()) {
      if (const auto n = positiveWhole(file.get(stepper.get())))
        chips << qs(stepper->title.value_or(std::string())) + QLatin1Char(' ') + QString::number(*n);
    }
  }
  return chips;
}

// No hashtags gives no card. Hashtags without stored names give a card without toggles, which
// reload drops because its chip list is empty.
std::optional<localdb::FormCard> hashtagCard(const localdb::FileModel& file) {
  const localdb::File& f = *file.file();
  if (!f.hashtags || f.hashtags->empty()) return std::nullopt;
  localdb::FormCard card;
  card.title = "برچسب ها";
  if (f.hashtagNames) {
    for (const QString& name : qs(*f.hashtagNames).split(kHashtagSeparator, Qt::SkipEmptyParts)) {
      localdb::FormToggle toggle;
      toggle.parentKey = "hashtag";
      // Both titles are set because chipTexts picks one of them by trade type; with one alone the
      // chip would be blank for the other kind.
      toggle.title = name.toStdString();
      toggle.requestTitle = name.toStdString();
      card.toggles.add(toggle);
    }
  }
  return card;
}

// The right to see the address is passed on to getAddressDetailed, and a missing user counts as
// having no right. The city is put in front in either case, and stands alone without a dash when
// the address is empty.
QString addressText(const localdb::FileModel& file, const localdb::UserModel* user) {
  const bool right = user && user->canSeeFileAddress(*file.file());
  QString text = qs(file.getAddressDetailed(right));
  const QString city = qs(file.getCityName());
  if (!city.isEmpty()) text = text.isEmpty() ? city : city + QStringLiteral(" - ") + text;
  return text;
}

// The two coordinates fall back separately: first the file's location, then the user's own, then
// the fixed pair. A file with a latitude alone keeps it and takes just the longitude from the next
// source.
std::pair<double, double> mapCentre(const localdb::FileModel& file, const localdb::UserModel* user) {
  std::optional<double> lat;
  std::optional<double> lng;
  if (const auto location = file.file()->location.target()) {
    lat = location->lat;
    lng = location->lng;
  }
  if (user && (!lat || !lng)) {
    if (const auto own = user->user.location.target()) {
      if (!lat) lat = own->lat;
      if (!lng) lng = own->lng;
    }
  }
  return {lat.value_or(35.7219), lng.value_or(51.3347)};
}

// Night mode wins over label colours, and label colours win over the template. The value_or covers
// a template whose colour text cannot be parsed and gives the same blue as the fallback text.
QColor itemBackColor(int label) {
  if (FColors::nightMode) return FColors::primaryBackground;
  if (labelColouring()) return Utility::getBackColorRelativeLabel(label);
  const auto chosen = chosenTemplate();
  return HexColor::fromHex(QString::fromStdString(chosen ? chosen->shade50 : std::string("#e3f2fd")))
      .value_or(QColor(0xe3, 0xf2, 0xfd));
}

// Unlike the two functions around it, this one takes no label, so the header icons keep one colour
// across labels.
QColor headerIconColor() {
  // The template's darkest shade vanishes on the night header.
  if (FColors::nightMode) return FColors::secondaryIconColor;
  const auto chosen = chosenTemplate();
  return HexColor::fromHex(QString::fromStdString(chosen ? chosen->shade900 : std::string("#0d47a1")))
      .value_or(QColor(0x0d, 0x47, 0xa1));
}

// Follows the same order of choice as itemBackColor, so a title and its ground come from the same
// source.
QColor cardTitleColor(int label) {
  if (FColors::nightMode) return FColors::tertiaryTextColor;
  if (labelColouring()) return Utility::darkenColor(Utility::getCardTitleColorRelativeLabel(label), 0.4);
  const auto chosen = chosenTemplate();
  return Utility::manipulateColor(QString::fromStdString(chosen ? chosen->shade200 : std::string("#90caf9")), 0.6);
}

}  // namespace detailsform

// --- the rent panel ---

RentChangeable::RentChangeable(const localdb::FileModel& file, const QString& address, QColor back, QColor title,
                               std::function<void(bool)> onDrag, QWidget* parent)
    : QWidget(parent), _file(file), _address(address), _back(back), _title(title), _onDrag(std::move(onDrag)) {
  setObjectName(QStringLiteral("rentChangeable"));
  // Loads the stored prices, so the panel shows real sums before the first drag.
  reset();
  // Price row 60, gap 3, title and track (10 + 24 + 10 + 60 + 10), and the address when there is one.
  QFontMetrics metrics(appFont(16, QFont::Bold));
  // Comes to 60 + 3 + 114 = 177. An address adds a gap, 16 for its padding and room for two lines
  // at 1.4 times the line spacing. The 114 has to agree with trackTop and with the rectangle in
  // paintEvent.
  int height = kInputRowHeight + kGap + 114;
  if (!_address.isEmpty()) height += kGap + 16 + int(metrics.lineSpacing() * 1.4 * 2);
  setMinimumHeight(height);
}

// Puts the handle back at its start and shows the stored prices; a missing price counts as 0.
void RentChangeable::reset() {
  const localdb::File& f = *_file.file();
  _mortgage = f.price1.value_or(0);
  _rent = f.price2.value_or(0);
  _wheelX = 0;
  update();
}

void RentChangeable::setFile(const localdb::FileModel& file, const QString& address) {
  const localdb::File& was = *_file.file();
  const localdb::File& now = *file.file();
  // Worked out before _file is replaced, because was refers into the old record. A new record or a
  // new starting price resets the handle; other changes leave it where the user put it, such as a
  // new end price, which the next move takes up.
  const bool restart = was.serverId != now.serverId || was.price1 != now.price1 || was.price2 != now.price2;
  _file = file;
  _address = address;
  if (restart) reset();
  update();
}

// Moves both sums the same share of the way from their stored values to their end values, each up
// or down as needed. At p = 50, a mortgage from 100 to 200 gives 150 while a rent from 30 to 10
// gives 20.
RentChangeable::Prices RentChangeable::convert(std::int64_t p1, std::int64_t p2, std::int64_t p3, std::int64_t p4,
                                               int p) {
  const double f = std::min(p, 100) / 100.0;
  const auto step = [f](std::int64_t a, std::int64_t b) { return std::llround(double(a > b ? a - b : b - a) * f); };
  // Rounds to the nearest ten: 1234 becomes 1230 and 1235 becomes 1240. Values already on a ten
  // skip the detour through double.
  const auto tens = [](std::int64_t v) { return v % 10 == 0 ? v : std::llround(double(v) / 10.0) * 10; };
  Prices out;
  out.mortgage = tens(p1 >= p3 ? p1 - step(p1, p3) : p1 + step(p1, p3));
  out.rent = tens(p2 >= p4 ? p2 - step(p2, p4) : p2 + step(p2, p4));
  return out;
}

int RentChangeable::percent(double left, double maxX) {
  // The handle's travel in whole pixels. With maxX 200, a left of 50 gives 25 and a left of 200
  // gives 100. A range of 0 would otherwise be a division by zero.
  const double range = std::round(maxX + 60) - 60;
  // A track no wider than the handle gives no range: the prices stay as stored.
  if (range <= 0) return 0;
  return int(std::llround(100.0 * (std::round(left + 60) - 60) / range));
}

// Sums the price row, the gap, the padding, the title and the padding again: 60 + 3 + 10 + 24 + 10
// = 107. paintEvent and handleRect both build on it.
int RentChangeable::trackTop() const { return kInputRowHeight + kGap + 10 + 24 + 10; }

// Painting and the press test both use this rectangle, so what is drawn is also what can be
// grabbed.
QRect RentChangeable::handleRect() const {
  // The track's left edge is 15 in from the panel's; the handle sits 10 down the 60 high track.
  return QRect(15 + int(std::round(_wheelX)), trackTop() + 10, handleWidth, handleHeight);
}

void RentChangeable::resizeEvent(QResizeEvent*) {
  // The track loses 15 on each side and the handle its own width; a panel too narrow for that gets
  // 0, which percent handles. The next line pulls the handle back in when the panel shrinks.
  _maxX = std::max(0.0, double(width() - 30 - handleWidth));
  _wheelX = std::min(_wheelX, _maxX);
}

void RentChangeable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The price row.
  const int half = (width() - 5) / 2;
  // A negative sum is drawn as blank, while 0 is still written out.
  const auto amount = [](std::int64_t v) { return v < 0 ? QString() : QString::fromStdString(localdb::Util::putComma(v)); };
  const QString titles[2] = {QStringLiteral("مبلغ رهن"), QStringLiteral("مبلغ اجاره")};
  const QString values[2] = {amount(_mortgage), amount(_rent)};
  for (int i = 0; i < 2; ++i) {
    const QRect band(i == 0 ? width() - half : 0, 0, half, kInputRowHeight);
    p.fillRect(band, _back);
    p.setPen(FColors::tertiaryTextColor);
    p.setFont(appFont(14));
    p.drawText(band.adjusted(4, 4, -4, -kInputRowHeight / 2), Qt::AlignCenter, titles[i]);
    p.setPen(FColors::primaryTextColor);
    p.setFont(appFont(18, QFont::Bold));
    p.drawText(band.adjusted(4, kInputRowHeight / 2 - 6, -4, -2), Qt::AlignCenter, values[i]);
  }
  // The track part.
  const QRect part(0, kInputRowHeight + kGap, width(), 114);
  p.fillRect(part, _back);
  p.setPen(_title);
  p.setFont(appFont(18, QFont::Bold));
  p.drawText(QRect(15, part.top() + 10, width() - 30, 24), Qt::AlignCenter, QStringLiteral("تبدیل رهن و اجاره"));
  QPen dash(_title, 2, Qt::DashLine);
  p.setPen(dash);
  // Half of the 60 high track, so the dashed line passes behind the middle of the handle.
  const int mid = trackTop() + 30;
  p.drawLine(15, mid, width() - 15, mid);
  const auto chosen = chosenTemplate();
  const QColor base = Utility::manipulateColor(QString::fromStdString(chosen ? chosen->shade200 : std::string("#90caf9")),
                                               _dragging ? 0.4 : 0.7);
  QColor fill = FColors::nightMode ? (_dragging ? materialColor(MaterialSwatch::blue, 900) : FColors::tertiaryTextColor)
                                   : base;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  const QRect handle = handleRect();
  p.drawRoundedRect(handle, 22.5, 22.5);
  p.setPen(Qt::white);
  p.setFont(appFont(14));
  p.drawText(handle, Qt::AlignCenter, QStringLiteral("<-- بکشـید -->"));
  if (!_address.isEmpty()) {
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The part runs from 63
    // to 176, so the address box starts at 180, one gap below it.
    const QRect box(0, part.bottom() + 1 + kGap, width(), height() - part.bottom() - 1 - kGap);
    p.fillRect(box, _back);
    p.setPen(FColors::primaryTextColor);
    p.setFont(appFont(16, QFont::Bold));
    p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, _address);
  }
}

void RentChangeable::mousePressEvent(QMouseEvent* event) {
  // Only a press on the handle (its edges included) starts a drag.
  const QRect h = handleRect();
  const QPointF at = event->position();
  if (at.x() < h.left() || at.x() > h.left() + handleWidth || at.y() < h.top() || at.y() > h.top() + handleHeight)
    return;
  // Later moves are measured from these two values, so the handle keeps its offset from the
  // pointer and does not jump to it.
  _initX = _wheelX;
  _startX = at.x();
  _dragging = true;
  if (_onDrag) _onDrag(true);
  update();
  event->accept();
}

void RentChangeable::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  const double x = event->position().x();
  // Works from the press point, not from the previous move, so running past an end does not shift
  // the handle against the pointer. With _initX 20 and a press at 50, a move to 80 gives 50, and a
  // move to 10 gives -20, which is clamped to 0.
  const double d = std::abs(_startX - x);
  double left = x > _startX ? _initX + d : _initX - d;
  left = std::clamp(left, 0.0, _maxX);
  _wheelX = left;
  const localdb::File& f = *_file.file();
  // Starts from the stored prices each time, not from those on show, so rounding does not pile up
  // during a drag.
  const Prices prices = convert(f.price1.value_or(0), f.price2.value_or(0), f.price3.value_or(0),
                                f.price4.value_or(0), percent(left, _maxX));
  _mortgage = prices.mortgage;
  _rent = prices.rent;
  update();
}

void RentChangeable::mouseReleaseEvent(QMouseEvent*) { release(); }

// Ends a drag and leaves the handle and the converted prices as they are. Without a drag under way
// it does nothing, so a stray mouse release sends no callback.
void RentChangeable::release() {
  if (!_dragging) return;
  _dragging = false;
  if (_onDrag) _onDrag(false);
  update();
}

// --- the form ---

FileDetailsForm::FileDetailsForm(localdb::FolvanDatabase& database, std::optional<localdb::UserModel> user,
                                 localdb::FileModel file, std::function<void(bool)> onDrag, QWidget* parent)
    : QWidget(parent), _database(database), _user(std::move(user)), _file(std::move(file)), _onDrag(std::move(onDrag)) {
  setObjectName(QStringLiteral("fileDetailsForm"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  // Makes the list follow the viewport's width, so the rows stretch with the form and no sideways
  // scrolling is needed.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kit::styleNeutralScrollBar(_scroll->verticalScrollBar());
  _scroll->viewport()->setAutoFillBackground(false);
  layout->addWidget(_scroll);
  // Needs _scroll in place, since it reads the scroll position first.
  reload();
  // The rows take their grounds from the mode and the file's label; nothing here is typed, so a
  // switch of day and night lays them out again where the list stood.
  onColorSwitch(this, [this] { reload(); });
}

// Stores the new user and file in every case, but rebuilds the rows only when the record object or
// the user's id differs. The comparisons have to come before the moves, which replace the values
// they read.
void FileDetailsForm::setFile(std::optional<localdb::UserModel> user, localdb::FileModel file) {
  // The same record only: a copy read again from the store (after an edit, a live change) has
  // the same server id and new values.
  const bool same = _file.file() == file.file();
  const bool sameUser = (!_user && !user) || (_user && user && _user->user.id == user->user.id);
  _user = std::move(user);
  _file = std::move(file);
  if (same && sameUser) return;
  reload();
}

void FileDetailsForm::setBloc(FileDetailsBloc* bloc) {
  // Without documents no row was built differently for lack of a bloc: the date row looks up _bloc
  // at the moment of the tap, so it needs no rebuild.
  const bool media = _file.file()->documents && !_file.file()->documents->empty();
  _bloc = bloc;
  // The media rows offer their menu only with a state holder to send it to.
  if (media) reload();
}

QList<QWidget*> FileDetailsForm::rows() const { return _rows; }

// Keeps rows() in step with the column. The closing spacer in reload goes straight to the column
// and so is not counted as a row.
void FileDetailsForm::addRow(QWidget* row) {
  _rows << row;
  _column->addWidget(row);
}

void FileDetailsForm::onRentDrag(bool dragging) {
  _scrollLocked = dragging;
  // While the handle moves the list stays where it is.
  _scroll->verticalScrollBar()->setEnabled(!dragging);
  if (_onDrag) _onDrag(dragging);
}

// Builds the whole list anew from _file and _user. The old list stays in the scroll area until
// setWidget near the end, while _rows and _rent are cleared first so that they do not point into
// it.
void FileDetailsForm::reload() {
  // Read before the swap and put back at the end, so a rebuild keeps the reader's place.
  const int scrolled = _scroll->verticalScrollBar()->value();
  _rows.clear();
  _rent = nullptr;
  _list = new QWidget;
  _list->setAutoFillBackground(false);
  _column = new QVBoxLayout(_list);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(kGap);
  const localdb::File& f = *_file.file();
  const localdb::UserModel* user = _user ? &*_user : nullptr;
  // The cards depend on the trade and property types alone, so they are kept until one of these
  // changes. An empty result is not kept as an answer: the next reload asks again.
  if (_cardsTrade != f.tradeType || _cardsProperty != f.propertyType || _cards.empty()) {
    _cards = repository::FormRepository(_database).findCards(f.tradeType, f.propertyType);
    _cardsTrade = f.tradeType;
    _cardsProperty = f.propertyType;
  }
  // Without cards the list holds nothing but the closing spacer.
  if (!_cards.empty()) {
    const QColor back = detailsform::itemBackColor(int(f.label));
    const QColor title = detailsform::cardTitleColor(int(f.label));
    // Settles three things together: prices leave the pair rows, the panel is added, and the
    // address is drawn inside the panel and gets no row of its own.
    const bool rentPanel = detailsform::showsRentPanel(_file);
    const std::vector<localdb::FormInput> inputs = detailsform::mainInputs(_cards.front(), rentPanel);
    const QString address = detailsform::addressText(_file, user);
    const QString description = qs(_file.getDescription());
    // A map needs both a stored location and a user with the right to see the address.
    const bool map = f.location.hasTarget() && f.location.target() && user && user->canSeeFileAddress(f);

    if (f.recycleBin) {
      auto* banner = new DetailsBanner(QStringLiteral("این فایل به سطل آشغال منتقل شده است!"));
      banner->setObjectName(QStringLiteral("detailsBinBanner"));
      addRow(banner);
    }
    if (f.draft) {
      auto* banner = new DetailsBanner(QStringLiteral("این فایل پیش نویس است!"));
      banner->setObjectName(QStringLiteral("detailsDraftBanner"));
      addRow(banner);
    }
    // The row callbacks hold this guarded pointer, which turns null when the form is destroyed, so
    // a late call finds nothing to act on.
    QPointer<FileDetailsForm> self = this;
    auto* date = new DetailsDateRow(back, qs(_file.getCode()), calendar::DateUtil::getDate(f.date),
                                    qs(_file.getRegisterImage()), [self] {
                                      if (self && self->_bloc) self->_bloc->add(FileDetailsCreatorEvent{self->_file});
                                    });
    date->setObjectName(QStringLiteral("detailsDateRow"));
    addRow(date);
    auto* types = new DetailsPairRow(back, QStringLiteral("نوع معامله"), qs(_file.getTradeName()),
                                     QStringLiteral("نوع ملک"), qs(_file.getPropertyName()));
    types->setObjectName(QStringLiteral("detailsTypeRow"));
    addRow(types);
    for (const std::vector<int>& indices : detailsform::inputRows(int(inputs.size()))) {
      QString t[2], v[2];
      // A row with one index leaves t[1] and v[1] empty, and DetailsPairRow then paints a blank
      // second half.
      for (std::size_t i = 0; i < indices.size(); ++i) {
        const localdb::FormInput& input = inputs[std::size_t(indices[i])];
        t[i] = qs(input.getTitle(f.tradeType));
        v[i] = grouped(_file.get(&input), input.currency);
      }
      auto* row = new DetailsPairRow(back, t[0], v[0], t[1], v[1]);
      row->setObjectName(QStringLiteral("detailsInputRow"));
      addRow(row);
    }
    if (rentPanel) {
      _rent = new RentChangeable(_file, address, back, title, [self](bool dragging) {
        if (self) self->onRentDrag(dragging);
      });
      addRow(_rent);
    } else if (!address.isEmpty()) {
      QLabel* row = textRow(address, back, false);
      row->setObjectName(QStringLiteral("detailsAddress"));
      addRow(row);
    }
    // Starts at 1 because the first card has already been shown as the pair rows.
    for (std::size_t i = 1; i < _cards.size(); ++i) {
      const QStringList chips = detailsform::chipTexts(_cards[i], _file);
      if (chips.isEmpty()) continue;
      auto* card = new DetailsChipCard(qs(_cards[i].title.value_or(std::string())), chips, back, title);
      card->setObjectName(QStringLiteral("detailsChipCard"));
      addRow(card);
    }
    // The tags take the same path as the stored cards: a card is made up for them and chipTexts
    // reads it.
    if (std::optional<localdb::FormCard> tags = detailsform::hashtagCard(_file)) {
      const QStringList chips = detailsform::chipTexts(*tags, _file);
      if (!chips.isEmpty()) {
        auto* card = new DetailsChipCard(qs(tags->title.value_or(std::string())), chips, back, title);
        card->setObjectName(QStringLiteral("detailsHashtags"));
        addRow(card);
      }
    }
    if (!description.isEmpty()) {
      // Links are made clickable in the description but not in the address row.
      QLabel* row = textRow(description, back, true);
      row->setObjectName(QStringLiteral("detailsDescription"));
      addRow(row);
    }
    if (map) {
      // The location exists here but may lack a coordinate, which mapCentre fills in. The callback
      // below names lat and lng as new captures because structured bindings cannot be captured
      // directly before C++20.
      const auto [lat, lng] = detailsform::mapCentre(_file, user);
      auto* box = new QWidget;
      box->setObjectName(QStringLiteral("detailsMap"));
      auto* boxLayout = new QVBoxLayout(box);
      boxLayout->setContentsMargins(0, 10, 0, 10);
      // No handler of "geo:" links here: the point opens the program's own map.
      auto* mini = new MiniMap(LatLng{lat, lng}, [box, lat = lat, lng = lng] {
        const QString geo = QStringLiteral("geo:%1,%2").arg(lat).arg(lng);
        qDebug("map row tapped: %s", qPrintable(geo));
        Utility::pushPage(box, QStringLiteral("map"),
                          {{QStringLiteral("query"), MapOpenModel{false, LatLng{lat, lng}}.toJsonText()}});
      });
      mini->setFixedHeight(200);
      boxLayout->addWidget(mini);
      addRow(box);
    }
    if (f.documents && !f.documents->empty()) {
      QStringList urls;
      QStringList names;
      // Both lists keep the order of the documents, so one index serves the address, the name and
      // the stored entry.
      for (const std::string& d : *f.documents) {
        urls << qs(d);
        names << qs(_file.getDocumentName(d).value_or(std::string()));
      }
      // The picture the file's card in the lists shows: the cover, else the first picture.
      const std::string cover = _file.getThumbnail();
      // Three cells to a row: 4 documents give rows starting at 0 and 3. The second row has one
      // preview and two empty cells, which hold the column widths.
      for (int start = 0; start < urls.size(); start += 3) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("detailsMediaRow"));
        auto* grid = new QHBoxLayout(row);
        grid->setContentsMargins(0, 5, 0, 0);
        grid->setSpacing(8);
        for (int i = start; i < start + 3; ++i) {
          auto* cell = new QWidget;
          auto* cellLayout = new QVBoxLayout(cell);
          cellLayout->setContentsMargins(0, 0, 0, 0);
          cellLayout->setSpacing(4);
          if (i < urls.size()) {
            auto* preview = new ImagePreview(urls, i);
            preview->setNames(names);
            cellLayout->addWidget(preview);
            const std::string& address = (*f.documents)[std::size_t(i)];
            // The cover mark needs a picture as well as a matching address, so a matching entry of
            // another kind is not marked.
            const bool isCover = address == cover && FileUtil::isImage(urls[i]);
            preview->setCover(isCover);
            // On the details' cards a right click offers what the edit form's tiles offer.
            if (_bloc) {
              // Taken when the row is built, along with a copy of the address, so the menu acts on
              // the entry that was clicked even if the form has moved on to another record.
              const std::int64_t fileId = f.id;
              const bool image = FileUtil::isImage(urls[i]);
              // The cover is not offered to itself.
              const bool offersCover = image && !isCover;
              preview->setContextAction([self, fileId, address, image, offersCover](const QPoint& at) {
                if (!self || !self->_bloc) return;
                const localdb::File& shown = *self->_file.file();
                if (const auto refused = self->_user ? self->_user->canEditFile(shown) : std::optional<std::string>("")) {
                  if (!refused->empty()) Utility::showSnack(QString::fromStdString(*refused));
                  return;
                }
                // The menu's actions keep their own guarded pointer to the bloc, so they can run
                // after the form has gone and do nothing once the bloc has gone too.
                QPointer<FileDetailsBloc> bloc = self->_bloc;
                const auto send = [bloc, fileId, address](bool cover) {
                  if (bloc) bloc->add(FileDetailsMediaEvent{fileId, address, cover});
                };
                // The flag sent tells the two actions apart: true asks for the entry to become the
                // cover, false is the other action. A null function stands for a cover action that
                // is not offered.
                FileMediaView::showItemMenu(self, at, image,
                                            offersCover ? std::function<void()>([send] { send(true); }) : nullptr,
                                            [send] { send(false); });
              });
            }
            // A picture is named only by its metadata; other media fall back to their file name.
            const QString caption = !names[i].isEmpty() ? names[i]
                                    : FileUtil::isImage(urls[i]) ? QString()
                                                                        : FileUtil::getFileName(urls[i]);
            auto* label = new QLabel;
            label->setObjectName(QStringLiteral("detailsMediaCaption"));
            label->setAlignment(Qt::AlignCenter);
            label->setFont(appFont(16));
            // Cuts the caption to 110 pixels, so a long file name cannot widen its cell. The font
            // has to be set before it is measured.
            label->setText(QFontMetrics(label->font()).elidedText(caption, Qt::ElideRight, 110));
            cellLayout->addWidget(label);
          }
          grid->addWidget(cell, 1);
        }
        addRow(row);
      }
    }
  }
  auto* end = new QWidget;
  end->setFixedHeight(20);
  _column->addWidget(end);
  // Takes up the spare height when the rows do not fill the viewport, so they stay at the top at
  // their own heights.
  _column->addStretch(1);
  // QScrollArea owns its widget and deletes the previous one here, and the old rows go with it.
  _scroll->setWidget(_list);
  _list->setAutoFillBackground(false);
  // The bar holds the value within its current range, so an old position beyond that range is cut
  // to its end.
  _scroll->verticalScrollBar()->setValue(scrolled);
}

}  // namespace app
