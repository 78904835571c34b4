/*
 * Shows a settings page for the look of file cards and lets the user change it live. DesignPage
 * builds a DesignBloc and a DesignView on it, then sends DesignInitialEvent, on which the bloc
 * loads a copy of the stored card template into its state. From there it is a loop: a control adds
 * an event, the bloc changes that copy in place, stores it and emits, and DesignView::render()
 * writes the state back into the controls. The switch values are not in the state; render() reads
 * them from Statics. Events other than the initial one do nothing until a template is loaded.
 */
#include "app/settings/design/design_page.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QLocale>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "app/app/app.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/live_color.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_switch.h"
#include "calendar/date_util.h"
#include "local_database/config.h"
#include "local_database/entities/settings.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"
#include "repository/settings_repository.h"
#include "settings/settings_kit.h"

namespace app {

namespace kit = settings_kit;

// ---- ItemTemplateModel ----

QString ItemTemplateModel::shade(int index) const {
  // Index 0 gives shade 50, 1 gives 100 and 9 gives 900; an index outside 0 to 9 is clamped to the
  // nearest end. The result has the form "#rrggbb", and DesignView::render() compares that text to
  // find the chosen template, so a change of format here would unmark the stored ones.
  static const int shades[] = {50, 100, 200, 300, 400, 500, 600, 700, 800, 900};
  return materialColor(color, shades[std::clamp(index, 0, 9)]).name(QColor::HexRgb);
}

// The order matters: DesignView builds one card per entry, names it by its position and later
// pairs cards and templates by index in render().
std::vector<ItemTemplateModel> ItemTemplateModel::getTemplates() {
  using M = MaterialSwatch;
  return {{M::blue}, {M::red}, {M::green}, {M::purple}, {M::orange}, {M::deepPurple}, {M::deepOrange}, {M::teal}, {M::pink}};
}

// ---- DesignBloc ----

DesignBloc::DesignBloc(repository::ApplicationRepository& repository) : Bloc(DesignState{}), repository_(repository) {
  // Runs after the view has subscribed, since DesignPage sends it last.
  on<DesignInitialEvent>([this](const DesignInitialEvent&) { onInitial(); });
  on<DesignTemplateEvent>([this](const DesignTemplateEvent& e) {
    // There is no template before the initial event has been handled, and the lines below write
    // through the pointer.
    if (!state().currentTemplate) return;
    localdb::FileItemTemplate& t = *state().currentTemplate;
    // Pointers to the ten fields in the index order of shade(): entry 0 is shade50, entry 9 is
    // shade900. A field put in another place would get the wrong tone.
    std::string* shades[] = {&t.shade50,  &t.shade100, &t.shade200, &t.shade300, &t.shade400,
                             &t.shade500, &t.shade600, &t.shade700, &t.shade800, &t.shade900};
    for (int i = 0; i < 10; ++i) *shades[i] = e.itemTemplate.shade(i).toStdString();
    store();
  });
  on<DesignTextSizeEvent>([this](const DesignTextSizeEvent& e) {
    if (!state().currentTemplate) return;
    state().currentTemplate->titleTextSize = e.size;
    // Values are drawn two units larger than titles: a size of 14 stores 14 for titles and 16 for
    // values. The slider shows the title size.
    state().currentTemplate->valueTextSize = e.size + 2;
    store();
  });
  on<DesignCornerRadiusEvent>([this](const DesignCornerRadiusEvent& e) {
    if (!state().currentTemplate) return;
    // Changes the copy that the sample card also points to; store() then saves it and causes the
    // repaint.
    state().currentTemplate->cornerRadius = e.radius;
    store();
  });
  on<DesignPreviewEvent>([this](const DesignPreviewEvent& e) {
    if (!state().currentTemplate) return;
    // False is the vertical card, true the row; render() shows the sample for the vertical one
    // alone.
    state().currentTemplate->isRow = e.isRow;
    store();
  });
  on<DesignSwitchEvent>([this](const DesignSwitchEvent& e) {
    if (!state().currentTemplate) return;
    repository::SettingsRepository settings(repository_);
    // The numbers are those the view passes in DesignSwitchEvent: a new switch needs the same
    // number in both places, or it falls into the default case and nothing is stored.
    switch (e.type) {
      case 0: settings.setOpenDoor(e.value); break;
      case 3: settings.setOldFiles(e.value); break;
      case 100: settings.setFileColor(e.value); break;
      default: break;  // 4: the view stores the window mode itself
    }
    // The state is emitted unchanged, because the switch values are not part of it: render() takes
    // them from Statics::currentSettings when it runs.
    emitState(state());
  });
}

// Loads the record, makes sure it has a template, and builds a whole new state from it. Status
// normal is what makes the view show its column.
void DesignBloc::onInitial() {
  repository::SettingsRepository settings(repository_);
  localdb::Settings record = settings.getSettings();
  auto linked = record.fileItemTemplate.target();
  if (!linked) {
    // A record without a template gets the default one, so the page has something to change.
    settings.setFileItemTemplate(localdb::FileItemTemplate{});
    // The record read above still has no link, so the settings are read again after the default
    // was stored.
    linked = settings.getSettings().fileItemTemplate.target();
  }
  DesignState next;
  next.status = DesignStatus::normal;
  next.templates = ItemTemplateModel::getTemplates();
  // The state gets its own copy, so edits touch the stored entity only through store(). Copies of
  // the state share this one object by pointer, which is why the handlers can change it in place.
  // If there is still no template, the pointer stays null and the handlers do nothing.
  if (linked) next.currentTemplate = std::make_shared<localdb::FileItemTemplate>(*linked);
  emitState(next);
}

// Saves the edited copy and then emits, so that the view draws what was stored. It dereferences
// the template without a check: each handler that calls it has tested the pointer first.
void DesignBloc::store() {
  repository::SettingsRepository(repository_).setFileItemTemplate(*state().currentTemplate);
  emitState(state());
}

// ---- DesignView ----

namespace {

const QColor kBlue(0x21, 0x96, 0xf3);

// Reads a colour stored as text such as "#e3f2fd". Text that names no colour gives an invalid
// QColor.
QColor hex(const std::string& text) { return QColor(QString::fromStdString(text)); }

// A 22 by 22 icon for the card headings. The colour is looked up on each paint, so a repaint after
// a day or night switch shows the new one.
class Glyph : public QWidget {
 public:
  explicit Glyph(QString icon) : icon_(std::move(icon)) { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    FIcons::paint(p, QRectF(rect()), icon_, FColors::cardTitle);
  }

 private:
  QString icon_;
};

// Builds a heading row without a parent; adding it to a card's layout gives it one. The title's
// stretch of 1 makes it take the width the icon leaves.
QWidget* header(const QString& icon, const QString& title) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new Glyph(icon));
  layout->addWidget(kit::text(title, 20, FColors::cardTitle), 1);
  return row;
}

// Keys and clicks on the groove move by one step, but dragging the handle can stop between steps.
// The text size handler therefore snaps its value; the corner handler takes the value as it comes.
QSlider* slider(int min, int max, int step) {
  auto* s = new QSlider(Qt::Horizontal);
  // The page is laid out right to left; this keeps the minimum on the left.
  s->setLayoutDirection(Qt::LeftToRight);
  s->setRange(min, max);
  s->setSingleStep(step);
  s->setPageStep(step);
  s->setTickInterval(step);
  s->setTickPosition(QSlider::TicksBelow);
  // The sub-page is the part of the groove before the handle, painted darker to show how far the
  // value has gone.
  s->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal{background:#2196f3;border-radius:2px;}"
                                  "QSlider::groove:horizontal{height:4px;background:#bbdefb;border-radius:2px;}"
                                  "QSlider::handle:horizontal{background:#17a81a;width:18px;margin:-7px 0;border-radius:9px;}"));
  return s;
}

// The sample card, drawn from the current template.
class SampleCard : public QWidget {
 public:
  // The size is fixed because the painting adds up fixed rows: the picture takes 131.25 of the
  // 350, and the rows and dividers under it end at 314.25. A new row of 30 still fits, a second
  // one would be cut off.
  SampleCard() {
    setObjectName(QStringLiteral("designSample"));
    setFixedSize(220, 350);
  }
  void setTemplate(std::shared_ptr<localdb::FileItemTemplate> t) {
    // The pointer is often the same one as before, since the bloc edits the template in place.
    // Repainting must therefore not depend on the pointer having changed.
    template_ = std::move(t);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!template_) return;
    const localdb::FileItemTemplate& t = *template_;
    // By night fixed colours replace those of the template. The corner radius and the text sizes
    // still come from it.
    const bool night = FColors::nightMode;
    const QColor back = night ? QColor(0x22, 0x2e, 0x3a) : hex(t.shade50);
    const QColor titles = night ? QColor(0xb0, 0xbe, 0xc5) : hex(t.titleColor);
    const QColor values = night ? QColor(Qt::white) : hex(t.textColor);
    QColor line = night ? QColor(0x0e, 0x16, 0x23) : hex(t.shade100);
    // Half transparent, for the picture placeholder as well as for the dividers.
    line.setAlpha(0x80);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), t.cornerRadius, t.cornerRadius);
    // Everything below is painted as plain rectangles; the clip is what gives the card its rounded
    // corners.
    p.setClipPath(clip);
    p.fillRect(rect(), back);
    // Three eighths of the height: 350 gives 131.25. The placeholder icon of 80 is centred in it,
    // at x 70 and y about 25.6.
    const qreal picture = height() * 3.0 / 8.0;
    FIcons::paint(p, QRectF((width() - 80) / 2.0, (picture - 80) / 2.0, 80, 80), QStringLiteral("image-outline"), line);
    // The count badge and the five feature icons, left to right, 5 above the picture's bottom.
    qreal x = 5;
    // The badge is 30 high and ends 5 above the picture's lower edge, so its top is at 96.25.
    const qreal iconsY = picture - 5 - 30;
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::primaryBackground);
    p.drawEllipse(QRectF(x, iconsY, 30, 30));
    p.setPen(FColors::cardTitle);
    p.setFont(appFont(13, QFont::Bold));
    p.drawText(QRectF(x, iconsY, 30, 30), Qt::AlignCenter, QStringLiteral("6"));
    // The badge's 30 and a gap of 3, so the first feature circle starts at 38. With steps of 31
    // the five start at 38, 69, 100, 131 and 162, and the last ends at 190 of the 220.
    x += 33;
    const std::pair<const char*, QColor> features[] = {
        {"book-open-variant", materialColor(MaterialSwatch::green, 500)},
        {"map-marker", materialColor(MaterialSwatch::red, 500)},
        {"file-lock", materialColor(MaterialSwatch::teal, 800)},
        {"alpha-p-circle", materialColor(MaterialSwatch::blue, 800)},
        {"elevator", materialColor(MaterialSwatch::brown, 600)}};
    for (const auto& [icon, color] : features) {
      p.setPen(Qt::NoPen);
      p.setBrush(FColors::primaryBackground);
      // Two smaller than the badge and one lower, so that both share the same centre line.
      const QRectF circle(x, iconsY + 1, 28, 28);
      p.drawEllipse(circle);
      FIcons::paint(p, circle.adjusted(5, 5, -5, -5), QString::fromLatin1(icon), color);
      x += 31;
    }
    // The label at the top centre with the file code on it.
    const QRectF label((width() - 100) / 2.0, 0, 100, 26.66);
    QPixmap labelImage(UtilityLookups::getFileLabelDrawable(0));
    // Without an image for the label, a plain rounded box takes its place and the code stays
    // readable.
    if (!labelImage.isNull()) {
      p.drawPixmap(label.toRect(), labelImage);
    } else {
      p.setBrush(materialColor(MaterialSwatch::blue, 800));
      p.drawRoundedRect(label, 4, 4);
    }
    p.setPen(Qt::white);
    p.setFont(appFont(14, QFont::Bold));
    p.drawText(label, Qt::AlignCenter, QStringLiteral("162"));

    qreal y = picture;
    const qreal w = width();
    p.fillRect(QRectF(0, y, w, 30), FColors::primaryBackground);
    p.setPen(FColors::cardTitle);
    p.setFont(appFont(int(t.valueTextSize)));
    // AlignAbsolute keeps right as right; without it a right-to-left layout direction would mirror
    // the alignment.
    p.drawText(QRectF(8, y, w - 16, 30), Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute, QStringLiteral("مشتری"));
    y += 30;
    // The info row: three evenly spaced pairs.
    const std::tuple<const char*, const char*, bool> infos[] = {
        {"120", "متری", true}, {"3", "تعداد اتاق", true}, {"3", "طبقه", false}};
    const qreal cell = w / 3;
    for (int i = 0; i < 3; ++i) {
      const auto& [value, title, valueFirst] = infos[i];
      // Cell 0 is the rightmost, following the reading direction: with a width of 220, cell 0
      // starts near 146.7 and cell 2 at 0.
      const QRectF r(w - (i + 1) * cell, y, cell, 30);
      QFont bold = appFont(14, QFont::Bold), normal = appFont(14);
      const QString v = QString::fromUtf8(value), ti = QString::fromUtf8(title);
      const qreal vw = QFontMetricsF(bold).horizontalAdvance(v), tw = QFontMetricsF(normal).horizontalAdvance(ti);
      // The right edge of the pair when it is centred in its cell: for widths of 20 and 30 with
      // the gap of 4, it lies 27 right of the centre.
      qreal right = r.center().x() + (vw + tw + 4) / 2;
      // Draws one text ending at the current right edge, then moves that edge left by the text's
      // width and the gap. The order of the calls is therefore the order in which the pair is
      // read, from the right.
      const auto draw = [&](const QString& text, const QFont& font, const QColor& color, qreal width) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(right - width, y, width, 30), Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute, text);
        right -= width + 4;
      };
      // The first two pairs read number then word, the floor reads word then number.
      if (valueFirst) {
        draw(v, bold, values, vw);
        draw(ti, normal, titles, tw);
      } else {
        draw(ti, normal, titles, tw);
        draw(v, bold, values, vw);
      }
    }
    y += 30;
    // Draws a line at the current height and moves y past it, so the rows below follow without
    // positions of their own.
    const auto divider = [&] {
      p.fillRect(QRectF(0, y, w, 1), line);
      y += 1;
    };
    // One price row: the title in the right quarter, the amount at the left of the other three
    // quarters. It moves y on by 30.
    const auto price = [&](const QString& title, qint64 amount) {
      p.setPen(titles);
      p.setFont(appFont(int(t.titleTextSize)));
      p.drawText(QRectF(w * 0.75, y, w * 0.25 - 6, 30), Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute, title);
      p.setPen(values);
      p.setFont(appFont(int(t.valueTextSize), QFont::Bold));
      // The English locale groups the digits with commas whatever the system's language: 12000000
      // is shown as 12,000,000.
      p.drawText(QRectF(6, y, w * 0.75 - 6, 30), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, QLocale(QLocale::English).toString(amount));
      y += 30;
    };
    divider();
    price(QStringLiteral("متری"), 12000000);
    divider();
    price(QStringLiteral("مبلغ کل"), 1600000000);
    divider();
    p.setPen(values);
    p.setFont(appFont(int(t.titleTextSize)));
    p.drawText(QRectF(8, y, w - 16, 30), Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute,
               QStringLiteral("خیابان نمونه - کوچه آزمایشی - پلاک تصادفی"));
    y += 30;
    divider();
    p.setPen(titles);
    p.setFont(appFont(14));
    // Today's date serves as the sample's date, taken anew on each paint.
    p.drawText(QRectF(8, y, w - 16, 28), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, calendar::DateUtil::getDate(QDateTime::currentMSecsSinceEpoch()));
    y += 28;
    divider();
  }

 private:
  std::shared_ptr<localdb::FileItemTemplate> template_;
};

// One template card of the strip.
class TemplateCard : public QWidget {
 public:
  // Keeps its own copy of the model and hands it to onTap when tapped. The card does not mark
  // itself: the mark comes back through render() once the bloc has taken the template.
  TemplateCard(ItemTemplateModel model, std::function<void(const ItemTemplateModel&)> onTap)
      : model_(model), onTap_(std::move(onTap)) {
    setFixedSize(100, 120);
    setCursor(Qt::PointingHandCursor);
  }
  void setMarked(bool marked) {
    marked_ = marked;
    update();
  }
  // Needs no repaint, since the painting does not depend on it. A card ignores taps until render()
  // allows them.
  void setTappable(bool tappable) { tappable_ = tappable; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(Qt::NoPen);
    // The ground is the palest shade, the same one that identifies the template in render().
    p.setBrush(QColor(model_.shade(0)));
    p.drawRoundedRect(card, 5, 5);
    // The radio at the top right.
    const QRectF radio(card.right() - 22, card.top() + 4, 18, 18);
    p.setPen(QPen(marked_ ? kBlue : QColor(0x75, 0x75, 0x75), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (marked_) {
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(radio.adjusted(5, 5, -5, -5));
    }
    qreal y = radio.bottom() + 6;
    // A small picture of a file card: a white row with a 27 wide piece in the second shade at its
    // right end, then two lines in the third shade, 18 apart.
    p.fillRect(QRectF(card.left() + 6, y, card.width() - 12, 20), Qt::white);
    p.fillRect(QRectF(card.right() - 6 - 27, y, 27, 20), QColor(model_.shade(1)));
    y += 20;
    for (int i = 0; i < 2; ++i) {
      y += 18;
      p.fillRect(QRectF(card.left() + 6, y, card.width() - 12, 1), QColor(model_.shade(2)));
    }
  }
  // A left press is accepted and stops here; a press of another button is left ignored and goes on
  // to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the card cancels the tap.
    if (tappable_ && rect().contains(event->position().toPoint()) && onTap_) onTap_(model_);
  }

 private:
  ItemTemplateModel model_;
  std::function<void(const ItemTemplateModel&)> onTap_;
  bool marked_ = false;
  bool tappable_ = false;
};

// The strip of templates, kept scrolled to the chosen one: it opens there, and stays there as the
// page is resized, until the user scrolls it himself.
class TemplateStrip : public QScrollArea {
 public:
  TemplateStrip() {
    setObjectName(QStringLiteral("designTemplateStrip"));
    // Laid out left to right like the cards in it, so that its scrolling and theirs agree.
    setLayoutDirection(Qt::LeftToRight);
    setFrameShape(QFrame::NoFrame);
    // The cards are 120 high.
    setFixedHeight(128);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The signal comes from actions on the scroll bar and not from a value set by code, so
    // scrolling done by showMarked() does not end the following.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { _followMarked = false; });
  }
  void mark(QWidget* card) {
    // render() calls this on each state. Only a different card turns the following on again; the
    // same card leaves the strip where the user scrolled it.
    if (_marked != card) _followMarked = true;
    _marked = card;
    showMarked();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QScrollArea::showEvent(event);
    // A card marked before the strip had its final size may lie outside the visible part, so it is
    // brought into view again here and on each resize.
    showMarked();
  }
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    showMarked();
  }
  void wheelEvent(QWheelEvent* event) override {
    // The wheel is the user's own scrolling too, and ends the following as the scroll bar does.
    _followMarked = false;
    QScrollArea::wheelEvent(event);
  }

 private:
  void showMarked() {
    // Also covers a call made before setWidget(), when there is nothing to scroll yet.
    if (!_marked || !_followMarked || !widget()) return;
    // The strip's own layout may not have placed the cards yet.
    widget()->layout()->activate();
    // Leaves 8 pixels beside the card and none above or below.
    ensureWidgetVisible(_marked, 8, 0);
  }

  // Becomes null by itself if the card is deleted.
  QPointer<QWidget> _marked;
  bool _followMarked = true;
};

}  // namespace

// The controls that render() fills after the constructor has built them. These are plain pointers:
// the widgets belong to their Qt parents, not to this struct.
struct DesignParts {
  QSlider* textSize = nullptr;
  QLabel* textSizeLabel = nullptr;
  QRadioButton* vertical = nullptr;
  QRadioButton* horizontal = nullptr;
  SampleCard* sample = nullptr;
  QWidget* colourCard = nullptr;
  SettingSwitch* fileColor = nullptr;
  std::vector<TemplateCard*> strip;
  TemplateStrip* stripScroll = nullptr;
  QSlider* corner = nullptr;
  QLabel* cornerLabel = nullptr;
  SettingSwitch* door = nullptr;
  SettingSwitch* multiWindow = nullptr;
  SettingSwitch* oldFiles = nullptr;
};

const QString& DesignView::title() {
  static const QString text = QStringLiteral("تنظیمات ظاهری");
  return text;
}

// Names the four steps of the text size slider. A size between them, such as 13, gives an empty
// text and so an empty label.
QString DesignView::sizeLabel(int size) {
  switch (size) {
    case 12: return QStringLiteral("کوچک");
    case 14: return QStringLiteral("متوسط");
    case 16: return QStringLiteral("بزرگ");
    case 18: return QStringLiteral("خیلی بزرگ");
    default: return {};
  }
}

// Builds the controls once, with empty labels, then subscribes and renders. All values come from
// render(), so a new control needs a line there as well as here.
DesignView::DesignView(DesignBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("designView"));
  parts_ = std::make_shared<DesignParts>();
  DesignParts* parts = parts_.get();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the column take the viewport's width, so that only its height scrolls.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  column_ = new QWidget;
  auto* column = new QVBoxLayout(column_);
  column->setSpacing(10);
  scroll->setWidget(column_);
  // The scroll area paints its content's ground in the window colour, white by night too: the
  // cards stand on the page's own ground instead.
  column_->setAutoFillBackground(false);
  layout->addWidget(scroll);
  // The callbacks hold this guarded pointer and test it, so a signal that arrives after the bloc
  // is gone does nothing.
  QPointer<DesignBloc> b = &bloc_;

  // Adds a named card to the column and returns its layout; the card itself is reached through the
  // layout's parentWidget().
  const auto card = [&](const char* name) {
    auto* c = new kit::Card;
    c->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(c);
    l->setContentsMargins(15, 10, 15, 10);
    column->addWidget(c);
    return l;
  };

  // Text size.
  auto* size = card("designTextSizeCard");
  size->addWidget(header(QStringLiteral("format-size"), QStringLiteral("اندازه فونت")));
  parts->textSize = slider(12, 18, 2);
  parts->textSize->setObjectName(QStringLiteral("designTextSize"));
  parts->textSizeLabel = kit::text(QString(), 14, FColors::secondaryTextColor);
  parts->textSizeLabel->setAlignment(Qt::AlignCenter);
  size->addWidget(parts->textSize);
  size->addWidget(parts->textSizeLabel);
  connect(parts->textSize, &QSlider::valueChanged, this, [b](int value) {
    // Steps of two: 12, 14, 16, 18.
    const int snapped = 12 + ((value - 12 + 1) / 2) * 2;
    // A drag reports many values that snap to the same size; comparing with the stored one keeps
    // each from causing another write.
    if (b && b->state().currentTemplate && b->state().currentTemplate->titleTextSize != snapped)
      b->add(DesignTextSizeEvent{{}, snapped});
  });

  // Preview.
  auto* preview = card("designPreviewCard");
  auto* radios = new QHBoxLayout;
  parts->vertical = new QRadioButton(QStringLiteral("عمودی"));
  parts->vertical->setObjectName(QStringLiteral("designVertical"));
  parts->horizontal = new QRadioButton(QStringLiteral("افقی"));
  parts->horizontal->setObjectName(QStringLiteral("designHorizontal"));
  for (QRadioButton* r : {parts->vertical, parts->horizontal}) {
    r->setFont(appFont(16));
    // The style's own circle is drawn from the window colour darkened, which vanishes on a night
    // card: a ring in the secondary text colour, filled in the card title's colour when chosen.
    setLiveStyleSheet(r, [] {
      return QStringLiteral("QRadioButton { color: %1; spacing: 8px; }"
                            "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px;"
                            " border: 2px solid %2; background: transparent; }"
                            "QRadioButton::indicator:checked { border-color: %3; background: qradialgradient("
                            "cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %3, stop: 0.55 %3,"
                            " stop: 0.65 transparent, stop: 1 transparent); }")
          .arg(FColors::primaryTextColor.name(), FColors::secondaryTextColor.name(), FColors::cardTitle.name());
    });
    r->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    radios->addStretch(1);
    radios->addWidget(r);
  }
  radios->addStretch(1);
  // Makes the two exclusive: checking one unchecks the other.
  auto* group = new QButtonGroup(this);
  group->addButton(parts->vertical);
  group->addButton(parts->horizontal);
  // The clicked signal comes from the user and not from setChecked(), so render() can set the
  // buttons without adding events.
  connect(parts->vertical, &QRadioButton::clicked, this, [b] {
    if (b) b->add(DesignPreviewEvent{{}, false});
  });
  connect(parts->horizontal, &QRadioButton::clicked, this, [b] {
    if (b) b->add(DesignPreviewEvent{{}, true});
  });
  preview->addLayout(radios);
  parts->sample = new SampleCard;
  preview->addWidget(parts->sample, 0, Qt::AlignHCenter);

  // Colour template.
  auto* colours = card("designColourCard");
  // Kept so that render() can hide the whole card by night.
  parts->colourCard = colours->parentWidget();
  colours->addWidget(header(QStringLiteral("palette"), QStringLiteral("انتخاب قالب نمایش فایل")));
  parts->fileColor = new SettingSwitch(QStringLiteral("تنظیم رنگ فایل بر اساس رنگ گیره فایل"), true, [b](bool value) {
    if (b) b->add(DesignSwitchEvent{{}, value, 100});
  });
  parts->fileColor->setObjectName(QStringLiteral("designFileColor"));
  colours->addWidget(parts->fileColor);
  auto* stripScroll = new TemplateStrip;
  parts->stripScroll = stripScroll;
  auto* strip = new QWidget;
  // Template 0 stands at the left, although the page runs right to left.
  strip->setLayoutDirection(Qt::LeftToRight);
  auto* stripLayout = new QHBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  int n = 0;
  for (const ItemTemplateModel& model : ItemTemplateModel::getTemplates()) {
    // Tapping adds the event with the card's own model; whether a tap counts is decided by
    // setTappable() in render().
    auto* t = new TemplateCard(model, [b](const ItemTemplateModel& m) {
      if (b) b->add(DesignTemplateEvent{{}, m});
    });
    t->setObjectName(QStringLiteral("designTemplate%1").arg(n++));
    parts->strip.push_back(t);
    stripLayout->addWidget(t);
  }
  // The cards must be in the strip by now: the area gives its widget the size of its size hint
  // when it is set, and an empty strip would stay too small.
  stripScroll->setWidget(strip);
  // This has to follow setWidget(), which turns the filling on.
  strip->setAutoFillBackground(false);  // on the card's ground
  colours->addWidget(stripScroll);

  // Corners.
  auto* corner = card("designCornerCard");
  corner->addWidget(header(QStringLiteral("rounded-corner"), QStringLiteral("انحنای گوشه ها")));
  parts->corner = slider(0, 20, 5);
  parts->corner->setObjectName(QStringLiteral("designCorner"));
  parts->cornerLabel = kit::text(QString(), 14, FColors::secondaryTextColor);
  parts->cornerLabel->setAlignment(Qt::AlignCenter);
  corner->addWidget(parts->corner);
  corner->addWidget(parts->cornerLabel);
  // Unlike the text size, the radius is not snapped: a drag that stops at 7 stores 7.
  connect(parts->corner, &QSlider::valueChanged, this, [b](int value) {
    if (b && b->state().currentTemplate && b->state().currentTemplate->cornerRadius != value)
      b->add(DesignCornerRadiusEvent{{}, value});
  });

  // Switches.
  auto* switches = card("designSwitchCard");
  parts->door = new SettingSwitch(QStringLiteral("نمایش کرکره هنگام ورود"), false, [b](bool value) {
    if (b) b->add(DesignSwitchEvent{{}, value, 0});
  });
  parts->door->setObjectName(QStringLiteral("designDoor"));
  // This switch does not add its event directly. It asks first, because the change restarts the
  // program.
  parts->multiWindow = new SettingSwitch(QStringLiteral("قابلیت چند پنجره همزمان"), Statics::multiWindowsMode,
                                         [this](bool value) { askMultiWindow(value); });
  parts->multiWindow->setObjectName(QStringLiteral("designMultiWindow"));
  parts->oldFiles = new SettingSwitch(QStringLiteral("یادآور فایل های قدیمی"), false, [b](bool value) {
    if (b) b->add(DesignSwitchEvent{{}, value, 3});
  });
  parts->oldFiles->setObjectName(QStringLiteral("designOldFiles"));
  switches->addWidget(parts->door);
  switches->addWidget(parts->multiWindow);
  switches->addWidget(parts->oldFiles);
  column->addStretch(1);

  bloc_.subscribe(this, [this](const DesignState& state) { render(state); });
  // Fills the controls from the state the bloc has now, without waiting for the next one it emits.
  render(bloc_.state());
  // The colour templates are offered by day only.
  onColorSwitch(this, [this] { render(bloc_.state()); });
}

// The side margins grow with the width by kit::sideMargin(), plus 10, which keeps the cards apart
// from the edges.
void DesignView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int margin = kit::sideMargin(width());
  column_->layout()->setContentsMargins(margin + 10, 10, margin + 10, 10);
}

// Writes the whole state into the controls and can run as often as needed, since it sends no
// slider or radio event back. Without a template it falls back to size 14, radius 10 and the
// vertical preview.
void DesignView::render(const DesignState& state) {
  DesignParts* parts = parts_.get();
  column_->setVisible(state.status == DesignStatus::normal);
  const auto& t = state.currentTemplate;
  const std::optional<localdb::Settings>& settings = Statics::currentSettings;
  // Setting a slider would emit valueChanged and add an event for a value the user did not choose.
  // The blockers hold that back until the end of this function.
  const QSignalBlocker blockSize(parts->textSize), blockCorner(parts->corner);
  const int size = t ? int(t->titleTextSize) : 14;
  parts->textSize->setValue(size);
  parts->textSizeLabel->setText(sizeLabel(size));
  const bool isRow = t && t->isRow;
  parts->vertical->setChecked(!isRow);
  parts->horizontal->setChecked(isRow);
  // The sample shows the vertical card, so it is hidden for the row.
  parts->sample->setVisible(t && !isRow);
  parts->sample->setTemplate(t);
  parts->colourCard->setVisible(!FColors::nightMode);
  // Without loaded settings the switch counts as on, which also leaves the templates untappable.
  const bool fileColor = !settings || settings->fileColor;
  parts->fileColor->setValue(fileColor);
  const QString marked = t ? QString::fromStdString(t->shade50) : QString();
  // A template can be chosen only while the file's colour is not taken from elsewhere, that is
  // with the switch off, and once there is a template to change.
  for (TemplateCard* card : parts->strip) card->setTappable(!fileColor && t);
  const auto templates = ItemTemplateModel::getTemplates();
  for (std::size_t i = 0; i < parts->strip.size(); ++i) {
    // The first shade stands for the whole template. If the stored one matches no card, none is
    // marked and the strip stays where it is.
    const bool chosen = templates[i].shade(0) == marked;
    parts->strip[i]->setMarked(chosen);
    if (chosen) parts->stripScroll->mark(parts->strip[i]);
  }
  const int radius = t ? int(t->cornerRadius) : 10;
  parts->corner->setValue(radius);
  parts->cornerLabel->setText(QString::number(radius));
  parts->door->setValue(settings && settings->openStartingDoor);
  parts->multiWindow->setValue(Statics::multiWindowsMode);
  parts->oldFiles->setValue(settings && settings->oldFiles);
}

// Shows the question and changes nothing itself; the "yes" button does all of it.
void DesignView::askMultiWindow(bool value) {
  DialogInfo info;
  info.width = 400;
  info.title = QStringLiteral("تایید");
  // The builder and the button's action outlive this call, so they check that the view still
  // exists.
  QPointer<DesignView> self = this;
  info.builder = [self, value](QWidget*, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(kit::text(
        QStringLiteral("برای اعمال تنظیمات، برنامه بسته و دوباره باز خواهد شد. آیا ادامه می\u200cدهید؟"), 16,
        FColors::primaryTextColor));
    auto* buttons = new QHBoxLayout;
    auto* no = new FButton(QStringLiteral("خیر"));
    no->setObjectName(QStringLiteral("designMultiWindowNo"));
    auto* yes = new FButton(QStringLiteral("بله"));
    yes->setObjectName(QStringLiteral("designMultiWindowYes"));
    no->setTapAction([no] { BaseDialog::close(no); });
    // Closes the dialog, then changes the mode in memory and in the configuration, and restarts
    // last, so that the value is written before resetApp() is called.
    yes->setTapAction([yes, self, value] {
      BaseDialog::close(yes);
      if (!self || !Utility::isMounted(self)) return;
      // The bloc stores nothing for type 4; the two lines below do that.
      self->bloc_.add(DesignSwitchEvent{{}, value, 4});
      Statics::multiWindowsMode = value;
      // Without a repository the new mode is kept in Statics alone.
      if (auto* repository = App::repositoryOf(self)) repository->folvanDatabase().config().setMultiWindowMode(value);
      App::resetApp();
    });
    buttons->addWidget(yes);
    buttons->addWidget(no);
    column->addLayout(buttons);
    return body;
  };
  BaseDialog(info).show(this);
}

DesignView::~DesignView() = default;

// ---- DesignPage ----

DesignPage::DesignPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<DesignBloc>(repository)) {
  setObjectName(QStringLiteral("page_settings_design"));
  // Set for the whole page; the sliders and the template strip set their own direction against it.
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new DesignView(*bloc_);
  ScaffoldBody::Options body;
  body.title = DesignView::title();
  body.pageIcon = QStringLiteral("palette");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Sent last: the view has subscribed by now, so the loaded state reaches its render().
  bloc_->add(DesignInitialEvent{});
}

DesignPage::~DesignPage() = default;

}  // namespace app
