/*
 * Builds the notes page of one file: a chat over a tinted wallpaper, a palette of ten note colours
 * and, when the window is wide enough, a details pane beside them. Taps, typed text and dialog
 * results go to the bloc as events, and its states come back through render, which gives the chat
 * a full new set of parameters. State changes and size changes meet in relayout, which places the
 * parts by hand. Visit messages become cards that read their data from the message's metadata and
 * look up the applicant's file on a tap. The page owns the dialogs it opens, because their
 * handlers work only while the dialog objects live.
 */
#include "app/file/note/file_note_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/lottie_view.h"
#include "app/file/details/file_details_form.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/note/dialog/media_note_dialog.h"
#include "app/file/note/dialog/visit_note_dialog.h"
#include "app/file/note/model/visit_note_message.h"
#include "local_database/entities/file.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

bool FileNotePage::animate = true;

namespace {

const QString kFileNoteTitle = QStringLiteral("یادداشت های فایل");
constexpr int kFileNotePaletteCircle = 35;
constexpr int kFileNotePaletteHeight = 50;

QString trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed(); }

}  // namespace

// --- wallpaper ---

FileNoteWallpaper::FileNoteWallpaper(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fileNoteWallpaper"));
  // The wallpaper is decoration, so mouse events go through to what lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // If the picture cannot be loaded the image is null; tile then returns a null image and
  // paintEvent leaves just the plain ground.
  picture_ = QImage(Utility::getWallpaperDrawableBottomSheet(QStringLiteral("img_wall_19")));
}

void FileNoteWallpaper::setColorIndex(int index) {
  // render passes the index with every state, so an unchanged one must not cause a repaint.
  if (index == index_) return;
  index_ = index;
  update();
}

// Tints the picture once per colour and mode and keeps the result, since painting asks for it each
// time. The key joins the colour with the mode: an opaque 3F51B5 at night is stored under
// "#ff3f51b5n", by day under "#ff3f51b5d".
QImage FileNoteWallpaper::tile(const QColor& color) const {
  const bool night = FColors::nightMode;
  const QString key = color.name(QColor::HexArgb) + (night ? QStringLiteral("n") : QStringLiteral("d"));
  if (auto it = tiles_.constFind(key); it != tiles_.constEnd()) return *it;
  QImage out = picture_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A null picture is returned before the insert, so it never enters the cache.
  if (out.isNull()) return out;
  if (night) {
    // The colour added to the picture.
    QPainter p(&out);
    // Plus adds the channels and stops at the maximum: 200 and 100 give 255.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.fillRect(out.rect(), color);
  } else {
    // The colour's hue and saturation over the picture's lightness, computed once per colour.
    out = out.convertToFormat(QImage::Format_ARGB32);
    // A grey has no hue and Qt reports -1 for it, which fromHslF does not accept; hence the clamp
    // to 0 further down. As the saturation of a grey is 0, the hue put in its place has no effect.
    const float hue = color.hslHueF();
    const float sat = color.hslSaturationF();
    for (int y = 0; y < out.height(); ++y) {
      // The conversion above to the format without premultiplied alpha matters here: each QRgb
      // holds the plain colour, so its lightness can be read and the alpha put back unchanged.
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) {
        const QColor c = QColor::fromRgba(line[x]);
        line[x] = QColor::fromHslF(std::max(0.0f, hue), sat, c.lightnessF(), c.alphaF()).rgba();
      }
    }
  }
  // Drawn at half its pixel size.
  out.setDevicePixelRatio(2);
  // Stored after the pixel ratio is set, so cached tiles carry it too.
  tiles_.insert(key, out);
  return out;
}

void FileNoteWallpaper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FColors::chatBg);
  const QImage t = tile(Utility::getNoteColor(index_));
  if (t.isNull()) return;
  // The ground has been filled at full opacity by now; only the tiles are thinned, to 60 percent
  // at night and 20 percent by day.
  p.setOpacity(FColors::nightMode ? 0.6 : 0.2);
  p.drawTiledPixmap(rect(), QPixmap::fromImage(t));
}

// --- the visit card ---

namespace {

// The colours of one visit card. Both sets are filled by position, so the order of the fields must
// match the lists in of. Alpha 153 of 255 is 60 percent, 38 about 15 percent and 13 about 5
// percent, so those colours let the card show through.
struct VisitCardLook {
  QColor card, text, chipBack, chipBorder, chipText, replyBack;
  static VisitCardLook of(bool own) {
    // The own chip's ground: indigo 400, a shade lighter than the card and still dark enough
    // for its white text.
    if (own)
      return {QColor(0x3F, 0x51, 0xB5), Qt::white,           QColor(0x5C, 0x6B, 0xC0),
              QColor(255, 255, 255, 153), Qt::white,         QColor(0, 0, 0, 38)};
    return {QColor(0xF5, 0xF5, 0xF5), QColor(0x21, 0x21, 0x21), QColor(0xE8, 0xEA, 0xF6),
            QColor(0x9F, 0xA8, 0xDA), QColor(0x30, 0x3F, 0x9F), QColor(0, 0, 0, 13)};
  }
};

// A rounded box in one colour; the tail corner square when asked.
class VisitRoundBox : public QWidget {
 public:
  // The sign of squareCorner picks the corner: positive squares the bottom right, negative the
  // bottom left, and zero leaves all four round. An invalid border colour, the default, means no
  // outline.
  VisitRoundBox(QColor color, qreal radius, QWidget* parent, QColor border = {}, int squareCorner = 0)
      : QWidget(parent), color_(color), border_(border), radius_(radius), square_(squareCorner) {}
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius_, radius_);
    if (square_ != 0) {
      QPainterPath corner;
      corner.addRect(square_ > 0 ? QRectF(r.right() - radius_, r.bottom() - radius_, radius_, radius_)
                                 : QRectF(r.left(), r.bottom() - radius_, radius_, radius_));
      // Uniting the paths gives one outline; drawn one after the other, the square would show its
      // inner edges as soon as there is a border.
      path = path.united(corner);
    }
    p.setPen(border_.isValid() ? QPen(border_, 1) : Qt::NoPen);
    p.setBrush(color_);
    p.drawPath(path);
  }
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The release must come from the left button and lie inside the box, so dragging off before
    // letting go cancels the tap.
    if (onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap();
  }

 private:
  QColor color_, border_;
  qreal radius_;
  int square_;
};

// Needs a parent, whose pixel ratio decides the resolution of the pixmap.
QLabel* visitGlyph(const QString& icon, const QColor& color, int size, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setPixmap(FIcons::pixmap(icon, color, size, parent->devicePixelRatioF()));
  l->setFixedSize(size, size);
  return l;
}

QLabel* visitText(const QString& t, const QColor& color, int size, QWidget* parent, bool bold = false) {
  auto* l = new QLabel(t, parent);
  l->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

}  // namespace

QString VisitNoteMessageCard::notFoundText() { return QStringLiteral("فایل متقاضی پیدا نشد."); }

// Returns the icon name and the line of text for the message being answered. For video, image and
// audio the general word is used only when the message has no metadata at all; otherwise the
// caption is taken as it is.
std::pair<QString, QString> VisitNoteMessageCard::replyPreview(const ChatMessage& replied) {
  const QString caption = QString::fromStdString(replied.metadataText("message"));
  const bool hasMeta = replied.metadata.has_value();
  switch (replied.kind) {
    case ChatMessageKind::video:
      return {QStringLiteral("play-circle"), hasMeta ? caption : QStringLiteral("ویدئو")};
    case ChatMessageKind::text: return {QStringLiteral("text-box-outline"), QString::fromStdString(replied.text)};
    case ChatMessageKind::image:
      return {QStringLiteral("image-outline"), hasMeta ? caption : QStringLiteral("تصویر")};
    case ChatMessageKind::custom: {
      // A visit that cannot be read and one with an empty code end in the same general word.
      const auto visit = VisitNoteMessage::fromMetadata(replied.metadata);
      const std::string code = visit ? visit->formattedApplicantCode() : std::string();
      return {QStringLiteral("calendar-clock"), code.empty() ? QStringLiteral("بازدید") : QString::fromStdString(code)};
    }
    case ChatMessageKind::audio:
      return {QStringLiteral("account-voice"), hasMeta ? caption : QStringLiteral("یادداشت صوتی")};
  }
  // There is no default label above, so a compiler can warn when a new kind lacks a case; this
  // line still gives a plain result for a value outside the list.
  return {QStringLiteral("reply"), QString()};
}

// Builds the card once from the message; nothing updates it later, so a changed message needs a
// new card. Metadata that is not a readable visit leaves card_ null, and the size methods then
// treat the widget as empty.
VisitNoteMessageCard::VisitNoteMessageCard(const ChatMessage& message, int maxWidth, bool own,
                                           repository::ApplicationRepository* repository, QWidget* parent)
    : QWidget(parent), message_(message), maxWidth_(maxWidth), own_(own), repository_(repository) {
  setObjectName(QStringLiteral("visitNoteCard"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Lets the surrounding layout ask heightForWidth, which it must do because a wrapped description
  // gets taller as the card gets narrower.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const auto visit = VisitNoteMessage::fromMetadata(message.metadata);
  if (!visit) return;
  const VisitCardLook look = VisitCardLook::of(own);
  // The square corner is on the side where resizeEvent puts the card: bottom right for an own
  // card, bottom left for another's.
  auto* card = new VisitRoundBox(look.card, 18, this, {}, own ? 1 : -1);
  card_ = card;
  card->setObjectName(QStringLiteral("visitCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(0);

  // The reply box comes first in the column, above the date, and is left out when the message
  // answers nothing.
  if (message.repliedMessage) {
    const auto [icon, preview] = replyPreview(*message.repliedMessage);
    replyText_ = preview;
    auto* box = new VisitRoundBox(look.replyBack, 12, card);
    box->setObjectName(QStringLiteral("visitReplyPreview"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    row->addWidget(visitGlyph(icon, look.text, 18, box));
    auto* line = new ChatElidedLabel(preview, box);
    line->setFont(appFont(14));
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, look.text);
    line->setPalette(pal);
    row->addWidget(line, 1);
    column->addWidget(box);
    column->addSpacing(6);
  }

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  head->addWidget(visitGlyph(QStringLiteral("calendar-clock"), look.text, 18, card));
  auto* date = visitText(visit->formattedDate(), look.text, 16, card);
  date->setObjectName(QStringLiteral("visitDateText"));
  // The date takes the spare width, which pushes the chip to the far end of the row.
  head->addWidget(date, 1);
  auto* chip = new VisitRoundBox(look.chipBack, 15, card, look.chipBorder);
  chip->setObjectName(QStringLiteral("visitChip"));
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(10, 4, 10, 4);
  auto* chipText = visitText(VisitNoteTypeX::title(visit->visitType), look.chipText, 16, chip);
  chipText->setObjectName(QStringLiteral("visitChipText"));
  chipRow->addWidget(chipText);
  head->addWidget(chip);
  column->addLayout(head);
  column->addSpacing(10);

  // A code of blanks alone counts as none, so no empty row appears that could be tapped.
  if (!visit->safeApplicantCode().empty() && !trimmedText(visit->safeApplicantCode()).isEmpty()) {
    column->addSpacing(10);
    auto* row = new VisitRoundBox(Qt::transparent, 12, card);
    row->setObjectName(QStringLiteral("visitApplicant"));
    row->setCursor(Qt::PointingHandCursor);
    // The guarded pointer turns null if the card is deleted, and the tap then does nothing.
    QPointer<VisitNoteMessageCard> self = this;
    row->onTap = [self] {
      if (self) self->openApplicant();
    };
    applicant_ = row;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(6);
    line->addWidget(visitGlyph(VisitNoteTypeX::icon(visit->visitType), look.text, 18, row));
    auto* code = visitText(QString::fromStdString(visit->formattedApplicantCode()), look.text, 22, row, true);
    code->setObjectName(QStringLiteral("visitApplicantCode"));
    line->addWidget(code, 1);
    line->addWidget(visitGlyph(QStringLiteral("open-in-new"), look.text, 16, row));
    column->addWidget(row);
  }
  // The trimmed copy only decides whether there is something to show; the label gets the text with
  // its own spacing.
  const QString description = trimmedText(visit->safeDescription());
  if (!description.isEmpty()) {
    column->addSpacing(10);
    auto* d = visitText(QString::fromStdString(visit->safeDescription()), look.text, 18, card);
    d->setObjectName(QStringLiteral("visitDescription"));
    d->setWordWrap(true);
    column->addWidget(d);
  }
}

// Looks the applicant up by server id first and by code second. With neither found, without a
// repository or without readable metadata, the user gets the not-found notice and stays on the
// page.
void VisitNoteMessageCard::openApplicant() {
  const auto visit = VisitNoteMessage::fromMetadata(message_.metadata);
  if (!visit || !repository_) {
    Utility::showSnack(notFoundText());
    return;
  }
  const repository::FileRepository files = repository_->fileRepository();
  std::optional<localdb::FileModel> found;
  const std::string code = trimmedText(visit->applicantCode).toStdString();
  if (visit->applicantId && !visit->applicantId->empty()) {
    found = files.findByServerId(*visit->applicantId);
    // Only a file the user may see by its code opens.
    if (found) {
      // The file found by id must also come back when its own code is looked up. If the id leads
      // to a file with code 512, findByCode("512") has to return the same local id, or the file is
      // dropped.
      const auto visible = files.findByCode(std::to_string(found->file()->autoCode));
      if (!visible || visible->id != found->file()->id) found.reset();
    }
  }
  // Also reached when the id's file was dropped above, so the code written in the message gets its
  // own chance.
  if (!found && !code.empty()) {
    if (auto file = files.findByCode(code)) found = repository::FileRepository::getFileModel(*file);
  }
  // A model whose local id is below 1 is treated as not found, as the details page is opened by
  // that id.
  if (!found || found->file()->id < 1) {
    Utility::showSnack(notFoundText());
    return;
  }
  FileDetailsOpenModel open;
  open.channelPage = false;
  open.currentId = -1;
  open.page = 1;
  open.requiresAccessCheck = true;
  open.fileId = found->file()->id;
  Utility::pushPage(this, QStringLiteral("file_details"), {{QStringLiteral("params"), open.toJsonText()}});
}

// Gives the card's height plus 12, for 6 above and 6 below. The card takes its preferred width,
// but at least 160 and at most the space allowed: with 500 offered, a maxWidth_ of 600 and a
// preferred width of 300, the height is measured at 300.
int VisitNoteMessageCard::heightForWidth(int width) const {
  if (!card_) return 0;
  // The inner max keeps the upper bound at 160 or more even for a smaller maxWidth_; std::clamp
  // requires that its bounds are in order.
  const int w = std::clamp(std::min(width, maxWidth_), 160, std::max(160, maxWidth_));
  const int cw = std::clamp(card_->sizeHint().width(), 160, w);
  const int h = card_->hasHeightForWidth() ? card_->heightForWidth(cw) : card_->sizeHint().height();
  return h + 12;
}

// Places the card by hand, since no layout holds it. In a widget 800 wide with a maxWidth_ of 600
// and a preferred width of 300, an own card starts at 800 - 8 - 300 = 492 and another's at 8.
void VisitNoteMessageCard::resizeEvent(QResizeEvent*) {
  if (!card_) return;
  const int w = std::clamp(std::min(width() - 16, maxWidth_), 160, std::max(160, maxWidth_));
  const int cw = std::clamp(card_->sizeHint().width(), 160, w);
  // Takes off the 12 that heightForWidth adds; the offset of 6 below puts half of it above the
  // card.
  const int h = heightForWidth(width()) - 12;
  // An own card at the start of the line (the right), another's at the end.
  card_->setGeometry(own_ ? width() - 8 - cw : 8, 6, cw, h);
}

// --- the page ---

double FileNotePage::paletteMargin(int windowWidth) {
  // Half of a tenth of the chat's width, less 17.5, which is half a circle of 35. A window 700
  // wide without details gives 35 - 17.5 = 17.5; one of 1200 with details gives 40.2 - 17.5 =
  // 22.7. Without details the result is negative below 350, so relayout raises it to zero.
  const double a = hasDetails(windowWidth) ? 0.67 * windowWidth : windowWidth;
  return a / 10 / 2 - 17.5;
}

// Builds the widgets first, then subscribes to the bloc and sends it the query, and finally draws
// the state at hand. render and relayout use nearly every member made here, so new parts belong
// before the subscription.
FileNotePage::FileNotePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(makeBloc<FileNoteBloc>(repository)) {
  setObjectName(QStringLiteral("page_file_note"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("fileNoteBody"));
  // The body gets its size from the scaffold and not directly from the page, so its own resize
  // events have to trigger relayout.
  body_->installEventFilter(this);
  chatArea_ = new QWidget(body_);
  chatArea_->setObjectName(QStringLiteral("fileNoteChatArea"));
  wallpaper_ = new FileNoteWallpaper(chatArea_);
  FChatViewParams params;
  params.interactive = true;
  chat_ = new FChatView(std::move(params), chatArea_);
  chat_->setObjectName(QStringLiteral("fileNoteChat"));
  empty_ = new LottieView(UtilityLookups::assetsRoot() + QStringLiteral("/lottie/anim_empty_chat.json"),
                          LottieView::Mode::loop, chatArea_);
  empty_->setObjectName(QStringLiteral("fileNoteEmpty"));
  empty_->setFixedSize(200, 200);
  // The animation and the words below it lie over the chat, so they must let the mouse through.
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The animation alone does not say that the file has no notes yet.
  auto* emptyWords = new QLabel(QStringLiteral("هنوز یادداشتی برای این فایل ثبت نشده است."), chatArea_);
  emptyWords->setObjectName(QStringLiteral("fileNoteEmptyText"));
  emptyWords->setFont(appFont(15));
  emptyWords->setAlignment(Qt::AlignCenter);
  emptyWords->setAttribute(Qt::WA_TransparentForMouseEvents);
  // On a box of its own: the wallpaper behind is of the user's colour.
  emptyWords->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; padding: 6px 14px; }")
                                .arg(FColors::chatDateBox.name(), FColors::primaryTextColor.name()));

  palette_ = new QWidget(chatArea_);
  palette_->setObjectName(QStringLiteral("fileNotePalette"));
  auto* circles = new QHBoxLayout(palette_);
  circles->setContentsMargins(0, 0, 0, 0);
  circles->setSpacing(0);
  // The page runs right to left; without this the first colour would stand at the right end.
  palette_->setLayoutDirection(Qt::LeftToRight);
  for (int i = 0; i < 10; ++i) {
    auto* circle = new ColorCircle(palette_);
    circle->setObjectName(QStringLiteral("fileNoteColor%1").arg(i));
    circle->setColor(Utility::getNoteColor(i));
    circle->setDiameter(kFileNotePaletteCircle);
    circle->setRingWidth(2);
    circle->setRingColor(FColors::secondaryTextColor);
    circle->setCheckSize(22);
    // The tap holds the bloc through a guarded pointer and does nothing once the bloc is gone.
    QPointer<FileNoteBloc> bloc = bloc_.get();
    circle->setTapAction([bloc, i] {
      if (bloc) bloc->add(FileNoteBgColorChangedEvent{i});
    });
    circles->addWidget(circle);
    circles_.append(circle);
  }
  paletteMove_ = new QPropertyAnimation(palette_, "pos", this);
  paletteMove_->setDuration(kPaletteMs);

  details_ = new QWidget(body_);
  details_->setObjectName(QStringLiteral("fileNoteDetails"));
  details_->setAutoFillBackground(true);
  detailsBar_ = new QWidget(details_);
  detailsBar_->setAutoFillBackground(true);
  detailsLabel_ = new QLabel(details_);
  // The pixmap is stretched to the label's box, whose size relayout sets.
  detailsLabel_->setScaledContents(true);
  detailsCode_ = new QLabel(details_);
  detailsCode_->setObjectName(QStringLiteral("fileNoteDetailsCode"));
  detailsCode_->setAlignment(Qt::AlignCenter);
  detailsCode_->setFont(appFont(20));
  QPalette codePal = detailsCode_->palette();
  codePal.setColor(QPalette::WindowText, Qt::white);
  detailsCode_->setPalette(codePal);

  visit_ = new CircleIcon(QStringLiteral("calendar-check"), 20);
  visit_->setObjectName(QStringLiteral("fileNoteVisit"));
  visit_->setColor(Qt::transparent);
  visit_->setElevation(0);
  visit_->setIconColor(Qt::white);
  visit_->setTapAction([this] { openVisitDialog(); });
  // Stays hidden until render sees a loaded file, since a visit cannot be recorded without one.
  visit_->hide();

  ScaffoldBody::Options options;
  options.title = kFileNoteTitle;
  options.pageIcon = QStringLiteral("message-bulleted");
  options.backAction = [this] { back(); };
  auto* frame = new ScaffoldBody(options, body_);
  scaffoldBody_ = frame;
  // Beside the bar's own buttons in either window mode (the bar hides a trailing view in a
  // window of its own and gives its taps to the page action).
  visit_->setParent(frame->actionBar());
  // The bar can rearrange its buttons without the page changing size, so its layout requests are
  // watched as well.
  frame->actionBar()->installEventFilter(this);
  FScaffold::Options scaffold;
  scaffold.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(frame, scaffold));

  // Subscribed before the first event is added, so that no state it leads to is missed.
  bloc_->subscribe(this, [this](const FileNoteState& state) { render(state); });
  // The details pane's grounds come from the mode and the file's label (nothing typed there).
  onColorSwitch(this, [this] { renderDetails(bloc_->state()); });
  bloc_->add(FileNoteInitialEvent{query});
  // Fills the page from the present state, so that the title and the chat's callbacks are set
  // without waiting for the bloc.
  render(bloc_->state());
}

FileNotePage::~FileNotePage() = default;

FActionBar* FileNotePage::actionBar() const { return static_cast<ScaffoldBody*>(scaffoldBody_)->actionBar(); }

// The file's code is appended once a file is loaded; before that the plain title stands.
QString FileNotePage::title() const {
  const FileNoteState& s = bloc_->state();
  if (!s.file) return kFileNoteTitle;
  return kFileNoteTitle + QLatin1Char(' ') + QString::number(s.file->file()->autoCode);
}

// Brings the whole page in line with one state. It may run any number of times, because everything
// shown is set from the state and not from what was there before.
void FileNotePage::render(const FileNoteState& state) {
  actionBar()->setTitle(title());
  const bool loaded = state.file.has_value();
  visit_->setVisible(loaded);
  // Follows the change of visibility and title, so the button is placed against the bar as it
  // stands now.
  placeVisit();
  wallpaper_->setColorIndex(static_cast<int>(state.wallpaperColor));
  empty_->setVisible(state.notes.empty());
  empty_->setPlaying(state.notes.empty());
  if (auto* words = chatArea_->findChild<QLabel*>(QStringLiteral("fileNoteEmptyText"))) words->setVisible(state.notes.empty());

  FileNoteBloc* bloc = bloc_.get();
  FChatViewParams p;
  p.messages = state.notes;
  // An empty author stands in until the user is known.
  p.user = state.chatUser.value_or(ChatAuthor{});
  p.showUserAvatars = p.showUserNames = true;
  p.interactive = true;
  p.onSendText = [bloc](const QString& t) { bloc->add(FileNoteTextMessageEvent{t.toStdString()}); };
  p.onMediaSelected = [this](const QString& path) { openMediaDialog(path); };
  p.onMessageUpdated = [bloc](int, const ChatMessage& m) { bloc->add(FileNoteMessageUpdateEvent{m.id, m}); };
  p.scrollController = state.scrollController;
  p.inputController = state.inputController;
  p.selectedMessage = state.selectedMessage;
  p.repliedMessage = state.repliedMessage;
  p.onCancelEdit = [bloc] { bloc->add(FileNoteCancelEditEvent{}); };
  // The flag is read from the bloc at the tap and not from the state being drawn, so the toggle
  // turns round the value that holds then.
  p.onPaletteTap = [bloc] { bloc->add(FileNoteShowPaletteEvent{!bloc->state().showPalette}); };
  p.onAudioRecorded = [bloc](const QString& path) { bloc->add(FileNoteAudioRecordedEvent{path}); };
  p.colorIndex = static_cast<int>(state.wallpaperColor);
  // Left unset without a file, in step with the hidden button in the bar.
  if (loaded) p.onVisitTap = [this] { openVisitDialog(); };
  p.customMessageBuilder = [this](const ChatMessage& m, std::optional<int> width) { return customMessage(m, width); };
  p.noteActions = bloc->chatActions();
  p.repository = &repository_;
  chat_->setParams(std::move(p));

  for (int i = 0; i < circles_.size(); ++i) circles_[i]->setSelected(i == state.wallpaperColor);
  const bool moved = rendered_ && state.showPalette != paletteShown_;
  // Must be stored before the palette is placed, since placePalette reads it to pick the height.
  paletteShown_ = state.showPalette;
  placePalette(moved && animate);
  renderDetails(state);
  rendered_ = true;
}

// Also runs on a colour switch with no new state, so it sets every ground again from the mode and
// the file's label. Without a file the label counts as 0 and the code is empty.
void FileNotePage::renderDetails(const FileNoteState& state) {
  const int label = state.file ? static_cast<int>(state.file->file()->label) : 0;
  QPalette pal = details_->palette();
  pal.setColor(QPalette::Window, FColors::cardBg);
  details_->setPalette(pal);
  QPalette bar = detailsBar_->palette();
  bar.setColor(QPalette::Window, detailsform::itemBackColor(label));
  detailsBar_->setPalette(bar);
  detailsLabel_->setPixmap(QPixmap(Utility::getFileDetailLabelDrawable(label)));
  detailsCode_->setText(state.file ? QString::number(state.file->file()->autoCode) : QString());
  if (state.file) {
    // The form needs a file to be made, so it is created with the first state that has one and
    // then reused.
    if (!form_) {
      form_ = new FileDetailsForm(repository_.folvanDatabase(), state.user, *state.file, {}, details_);
      form_->setObjectName(QStringLiteral("fileNoteDetailsForm"));
      // Qt keeps a child hidden if it is added after its parent has been shown, so it needs its
      // own show.
      form_->show();
    } else if (form_->file().file()->id != state.file->file()->id) {
      form_->setFile(state.user, *state.file);
    }
  }
  // Gives a form that was just made its place too.
  relayout();
}

// Builds the widget for a custom message. Its width limit is 85 percent of the window or the width
// offered, whichever is less: in a window of 1000, an offer of 700 gives 700 and no offer gives
// 850.
QWidget* FileNotePage::customMessage(const ChatMessage& message, std::optional<int> width) {
  const int w = window()->width();
  if (!VisitNoteMessage::isVisitMetadata(message.metadata)) {
    // Custom messages that are not visits still yield a widget, one without height, so the caller
    // never gets null.
    auto* nothing = new QWidget;
    nothing->setFixedHeight(0);
    return nothing;
  }
  const int maxWidth = static_cast<int>(std::min(0.85 * w, width ? double(*width) : 0.85 * w));
  const auto& user = bloc_->state().chatUser;
  // Until the chat user is known, cards are drawn as another's.
  const bool own = user && message.author.id == user->id;
  // Created without a parent, so whoever receives it has to give it one or delete it.
  return new VisitNoteMessageCard(message, maxWidth, own, &repository_);
}

// Does nothing until a file is loaded, whichever of its two entry points was used.
void FileNotePage::openVisitDialog() {
  const FileNoteState& s = bloc_->state();
  if (!s.file) return;
  QPointer<FileNoteBloc> bloc = bloc_.get();
  // Kept in a member because the dialog's handlers reach its State weakly; a local object would be
  // gone while the form is still on screen. A new dialog replaces the old object, and handlers
  // left from that one then do nothing.
  visitDialog_ = std::make_unique<VisitNoteDialog>(s.matchCandidates, [bloc](VisitNoteMessage visit) {
    if (bloc) bloc->add(FileNoteVisitMessageEvent{std::move(visit)});
  });
  visitDialog_->show(this);
}

void FileNotePage::openMediaDialog(const QString& path) {
  QPointer<FileNoteBloc> bloc = bloc_.get();
  // Replacing the object during an upload also ends the earlier send: its coroutine finds no State
  // after the wait and returns without calling back.
  mediaDialog_ = std::make_unique<MediaNoteDialog>(path, [bloc](const QString& address, const QString& caption) {
    if (bloc) bloc->add(FileNoteMediaMessageEvent{address.toStdString(), caption.toStdString()});
  });
  mediaDialog_->show(this);
}

// With no router above the page, or nothing to go back to, the tap has no effect.
void FileNotePage::back() {
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
}

// Only listens: the events go on to the base class, so the body and the bar still handle them.
bool FileNotePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) relayout();
  // The null check comes first because actionBar dereferences scaffoldBody_, which is not yet set
  // when the filter is first installed on the body.
  if (scaffoldBody_ && watched == actionBar() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) placeVisit();
  return QWidget::eventFilter(watched, event);
}

// Puts the visit button left of the leftmost visible button in the bar. If that one starts at 780
// and the visit button is 40 wide, it goes to 780 - 40 - 4 = 736. With none of them visible, the
// bar's right end is the limit.
void FileNotePage::placeVisit() {
  if (!scaffoldBody_ || !visit_) return;
  FActionBar* bar = actionBar();
  // Just before the group of buttons at the bar's right edge.
  int edge = bar->width();
  for (const char* name : {"actionBarPageIcon", "actionBarMinimise", "actionBarClose"})
    if (auto* b = bar->findChild<QWidget*>(QLatin1String(name)); b && b->isVisible())
      edge = std::min(edge, b->mapTo(bar, QPoint()).x());
  const QSize size = visit_->sizeHint();
  visit_->setGeometry(edge - size.width() - 4, (bar->QWidget::height() - size.height()) / 2, size.width(), size.height());
  // The bar's layout does not know this button, so it is raised above the bar's own children.
  visit_->raise();
}

void FileNotePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Places every part from the current sizes; it can be called at any time and gives the same result
// for the same sizes.
void FileNotePage::relayout() {
  // Resize events can arrive while the constructor is still at work. The chat, the wallpaper and
  // the empty view are made before details_, so they exist once this check passes.
  if (!details_ || !palette_ || !chatArea_) return;
  const QRect area = body_->rect();
  // The window's width decides whether the details show, while the body's width is what gets
  // divided.
  const int w = window()->width();
  const bool wide = hasDetails(w);
  details_->setVisible(wide);
  QRect chat = area;
  if (wide) {
    // Details on the right, a third of the row; the chat the other two thirds.
    const int detailsWidth = area.width() * 3 / 9;
    // QRect::right is left plus width minus 1, hence the added 1. In an area 900 wide from 0, the
    // details take 300 and start at 899 - 300 + 1 = 600, just where the chat ends.
    details_->setGeometry(area.right() - detailsWidth + 1, area.top(), detailsWidth, area.height());
    chat = QRect(area.left(), area.top(), area.width() - detailsWidth, area.height());
    detailsBar_->setGeometry(0, 0, detailsWidth, 50);
    // Picture and code share one box in the middle of the bar; the code is raised last so that it
    // lies over the picture.
    const QRect labelBox((detailsWidth - 160) / 2, 0, 160, 43);
    detailsLabel_->setGeometry(labelBox);
    detailsCode_->setGeometry(labelBox);
    detailsLabel_->raise();
    detailsCode_->raise();
    // The form starts 2 below the bar of 50 and takes the rest of the height.
    if (form_) form_->setGeometry(0, 52, detailsWidth, area.height() - 52);
  }
  chatArea_->setGeometry(chat);
  const QRect inner = chatArea_->rect();
  wallpaper_->setGeometry(inner);
  chat_->setGeometry(inner);
  // The animation has a fixed size of 200, so half of that centres it.
  empty_->move(inner.center() - QPoint(100, 100));
  empty_->raise();
  if (auto* words = chatArea_->findChild<QLabel*>(QStringLiteral("fileNoteEmptyText"))) {
    // Sized first, because the centring in the next line reads the width.
    words->adjustSize();
    words->move(inner.center().x() - words->width() / 2, empty_->geometry().bottom() + 8);
    words->raise();
  }
  // A circle has this margin on both sides, so the gap between two is twice the margin and the
  // outer edges get it once. With 17.5 the floor is 17, giving gaps of 34 and edges of 17; a
  // negative value becomes no gap at all.
  const int margin = static_cast<int>(std::floor(paletteMargin(w)));
  for (ColorCircle* c : circles_) c->setContentsMargins(0, 0, 0, 0);
  static_cast<QHBoxLayout*>(palette_->layout())->setSpacing(std::max(0, 2 * margin));
  palette_->layout()->setContentsMargins(std::max(0, margin), 0, std::max(0, margin), 0);
  palette_->adjustSize();
  palette_->raise();
  placePalette(false);
}

// Centres the palette across the chat and sets its height from paletteShown_. In an area 800 high
// with a palette of 50, the top is at 680 when shown and at 850 when hidden, which is wholly below
// the area and so clipped by it.
void FileNotePage::placePalette(bool animated) {
  const QRect inner = chatArea_->rect();
  const int h = std::max(kFileNotePaletteHeight, palette_->sizeHint().height());
  palette_->resize(palette_->sizeHint().width(), h);
  // Read after the resize, because the centring needs the new width.
  const int x = (inner.width() - palette_->width()) / 2;
  // The bottom edge 70 above the area's bottom when shown, 100 below it when hidden.
  const QPoint target(x, paletteShown_ ? inner.height() - 70 - h : inner.height() + 100 - h);
  if (!animated) {
    // A move in progress would write the position again at its next step, so it is ended before
    // the palette is put in place directly.
    if (paletteMove_->state() == QAbstractAnimation::Running) paletteMove_->stop();
    palette_->move(target);
    return;
  }
  paletteMove_->stop();
  paletteMove_->setStartValue(palette_->pos());
  paletteMove_->setEndValue(target);
  paletteMove_->setEasingCurve(paletteShown_ ? QEasingCurve::OutExpo : QEasingCurve::InExpo);
  paletteMove_->start();
}

}  // namespace app
