/*
 * Builds the voice, picture and video bubbles of a chat, and picks the right one for a message's
 * kind. The voice bubble moves from remote through downloading to local: its address is looked up
 * in a cache folder or fetched, then the file is handed to a shared player manager under the
 * message id. The manager reports back through callbacks that store position, duration and playing
 * state, and refresh() turns that state into what the widgets show. Picture and video bubbles
 * share one class around a tile that paints itself, sorts taps from long presses and calls back to
 * its bubble. Constructors call rebuild() themselves, since the content depends on the derived
 * class.
 */
#include "app/common/chat/bubbles/media_bubbles.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/chat/bubbles/audio_player_manager_desktop.h"
#include "app/common/util/file_util.h"
#include "app/common/util/text_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/simple_circular_progress_bar.h"
#include "app/common/widget/text_label.h"
#include "app/common/widget/wave_equalizer.h"
#include "app/common/chat/chat_note_actions.h"
#include "platform/deployment.h"
#include "repository/download_repository.h"

namespace app {

namespace {

// A round button of a colour holding one child, reporting taps.
class RoundButton : public QWidget {
 public:
  RoundButton(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(45, 45);
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onTap;
  QString icon;
  QColor iconColor;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(rect());
    // The play button leaves the icon empty and paints only its disc. The icon box is centred:
    // 11.5 + 22 + 11.5 makes the 45 pixels of the button.
    if (!icon.isEmpty()) FIcons::paint(p, QRectF(11.5, 11.5, 22, 22), icon, iconColor);
  }
  // Accepting the press brings the release to this button and keeps the bubble underneath from
  // taking it as the start of a swipe.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // Letting go outside the button cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }

 private:
  QColor color_;
};

// Stricter than the constructor's test for a bare "http" prefix: an address that passes that test
// but not this one counts as remote, yet is not fetched.
bool isWebAddress(const QString& uri) {
  return uri.startsWith(QLatin1String("http://")) || uri.startsWith(QLatin1String("https://"));
}

}  // namespace

// ---- VoiceSlider ----

VoiceSlider::VoiceSlider(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("voiceSlider"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(30);
}

void VoiceSlider::setColors(const QColor& active, const QColor& inactive) {
  active_ = active;
  inactive_ = inactive;
  update();
}

void VoiceSlider::setValue(qreal value) {
  // The clamp keeps the handle on the track whatever the caller passes.
  value_ = std::clamp<qreal>(value, 0, 1);
  update();
}

// Turns a widget x into a place on the track, which starts and ends 10 pixels in from the edges.
// At a width of 220 the track is 200 long, so x = 60 gives 50 / 200 = 0.25. The lower bound of 1
// avoids dividing by zero or a negative length in a very narrow widget, and taps beyond the ends
// give 0 or 1.
qreal VoiceSlider::fractionAt(qreal x) const {
  const qreal inset = 10;
  return std::clamp<qreal>((x - inset) / std::max<qreal>(1, width() - 2 * inset), 0, 1);
}

void VoiceSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Must equal the inset in fractionAt(), or a tap would land beside the place where the handle is
  // drawn. It also leaves room for the handle's radius of 7 at both ends.
  const qreal inset = 10;
  const qreal y = height() / 2.0;
  const qreal w = width() - 2 * inset;
  p.setPen(QPen(inactive_, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(inset, y), QPointF(inset + w, y));
  const qreal at = inset + w * value_;
  p.setPen(QPen(active_, 4, Qt::SolidLine, Qt::RoundCap));
  if (value_ > 0) p.drawLine(QPointF(inset, y), QPointF(at, y));
  p.setPen(Qt::NoPen);
  p.setBrush(active_);
  p.drawEllipse(QPointF(at, y), 7, 7);
}

void VoiceSlider::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VoiceSlider::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The handle isn't moved here. It follows once the new position has been reported back and
  // setValue() is called, so a tap that can't seek leaves the slider as it was.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit tapped(fractionAt(event->position().x()));
}

// ---- AudioMessageDesktop ----

AudioMessageDesktop::AudioMessageDesktop(BubbleInputs inputs, QWidget* parent)
    : MessageBubble(std::move(inputs), parent) {
  setObjectName(QStringLiteral("audioMessage"));
  const QString uri = QString::fromStdString(message().address);
  local_ = !uri.startsWith(QLatin1String("http"));
  if (local_) localPath_ = uri;
  // The widgets must exist before the next two calls, because refresh() returns early without
  // them. The base constructor can't do this, as this class's buildContent() isn't reachable from
  // there.
  rebuild();
  downloadSourceIfNeeded();
  refresh();
}

AudioMessageDesktop::~AudioMessageDesktop() {
  // Any voice bubble leaving the list stops whatever voice plays.
  AudioPlayerManagerDesktop::instance().clearAllPlayers();
}

// The path is worked out from the address, which lets downloadSourceIfNeeded() look for an earlier
// copy before it fetches.
QString AudioMessageDesktop::cachePathOf(const QString& address) {
  return AudioPlayerManagerDesktop::voiceCacheDir() + QLatin1Char('/') + FileUtil::copyName(address);
}

// Drops part seconds: 65900 ms is 65 s and shows as "01:05". An unknown or negative time shows as
// "00:00". There is no hour field, so the minutes start again from 00 at each full hour.
QString AudioMessageDesktop::formatDuration(std::optional<std::int64_t> ms) {
  if (!ms) return QStringLiteral("00:00");
  const std::int64_t seconds = std::max<std::int64_t>(0, *ms) / 1000;
  return QStringLiteral("%1:%2")
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The order of the tests matters: without a local file the player state is not looked at, and
// playing wins over the position, so a voice that has just started at 0 counts as playing and not
// as idle.
AudioMessageDesktop::Stage AudioMessageDesktop::stage() const {
  if (!local_) return downloading_ ? Stage::downloading : Stage::remote;
  if (playing_) return Stage::playing;
  return position_ && *position_ > 0 ? Stage::paused : Stage::idle;
}

QString AudioMessageDesktop::displayTotalDuration() const {
  return formatDuration(AudioPlayerManagerDesktop::instance().getTotalDuration(messageId()));
}

// At rest only the length is shown, which is "00:00" until the player has reported one. Once
// started it reads like "00:05 / 01:05", where the total comes from the manager and not from
// duration_.
QString AudioMessageDesktop::timeText() const {
  if (!playing_ && position_.value_or(0) == 0) return formatDuration(duration_.value_or(0));
  return formatDuration(position_.value_or(0)) + QStringLiteral(" / ") + displayTotalDuration();
}

qreal AudioMessageDesktop::sliderValue() const {
  // Without a position or a usable duration the handle rests at the start, which also avoids
  // dividing by zero. Otherwise 15000 of 60000 ms gives 0.25.
  if (!position_ || !duration_ || *duration_ < 1) return 0;
  return std::clamp<qreal>(qreal(*position_) / qreal(*duration_), 0, 1);
}

// Does nothing while a download runs or once the file is local, so it can be called both at
// construction and from the cloud button.
void AudioMessageDesktop::downloadSourceIfNeeded() {
  if (local_ || downloading_) return;
  const QString uri = QString::fromStdString(message().address);
  if (!isWebAddress(uri)) return;  // not fetched; the cloud button stays
  const QString target = cachePathOf(uri);
  // Numbers this attempt. The callbacks below compare their copy with the current number, so late
  // reports from an earlier attempt are dropped.
  const int generation = ++downloadGeneration_;
  // A copy from an earlier download ends the work here, with the same steps as a finished
  // download.
  if (QFileInfo(target).isFile()) {
    onDownloadComplete(target);
    return;
  }
  // Set before the download is started, so that a result reported during the call itself is not
  // overwritten afterwards.
  downloading_ = true;
  downloadTotal_ = 0;
  downloadProgress_ = 0;
  refresh();
  QDir().mkpath(AudioPlayerManagerDesktop::voiceCacheDir());
  // The bubble may be deleted while the download runs, so the callbacks hold a guarded pointer and
  // test it first.
  QPointer<AudioMessageDesktop> self = this;
  repository::DownloadRepository(FileUtil::supportDir(), platform::Deployment::current().voiceDownload)
      .downloadSync(
          [self, target, generation] {
            if (self && generation == self->downloadGeneration_) self->onDownloadComplete(target);
          },
          [self, generation](std::int64_t received, std::int64_t total, double) {
            if (self && generation == self->downloadGeneration_) self->onDownloadProgress(received, total);
          },
          target, QUrl(uri), [self, generation](const QString&) {
            if (self && generation == self->downloadGeneration_) self->onDownloadFailed();
          });
}

void AudioMessageDesktop::onDownloadProgress(std::int64_t received, std::int64_t total) {
  downloadTotal_ = total;
  downloadProgress_ = qreal(received);
  refresh();
}

void AudioMessageDesktop::onDownloadComplete(const QString& path) {
  // Both flags and the path are settled before the host is told, so if the host calls back into
  // this bubble it finds the download finished.
  downloading_ = false;
  local_ = true;
  localPath_ = path;
  if (inputs_.onMessageUpdated) {
    // The host gets a changed copy. This bubble's own message keeps its address, and playback
    // reads localPath_.
    ChatMessage updated = message();
    updated.address = path.toStdString();
    inputs_.onMessageUpdated(updated);
  }
  refresh();
}

// local_ stays false, so refresh() removes the ring and brings the cloud button back, and a tap on
// it starts a new attempt.
void AudioMessageDesktop::onDownloadFailed() {
  downloading_ = false;
  refresh();
}

// Hands the file and a set of callbacks to the manager under the message id. The playing state
// isn't toggled here: playing_ follows what the manager reports through onPlaying, so the display
// shows what the player does and not what was asked for.
void AudioMessageDesktop::playPause() {
  if (!local_) return;
  QPointer<AudioMessageDesktop> self = this;
  AudioPlayerManagerDesktop::Reactions r;
  r.onCompleted = [self](bool completed) {
    if (!self || !completed) return;
    // Back to the idle stage: the handle returns to the start and the time text falls back to the
    // single "00:00" form.
    self->position_ = 0;
    self->duration_ = 0;
    self->playing_ = false;
    AudioPlayerManagerDesktop::instance().clearAllPlayers();
    self->refresh();
  };
  r.onDuration = [self](std::int64_t d) {
    // A repeated report of the same duration causes no refresh. The first one gets through, as an
    // empty optional differs from any value.
    if (!self || self->duration_ == d) return;
    self->duration_ = d;
    self->refresh();
  };
  r.onPosition = [self](std::int64_t p) {
    if (!self) return;
    self->position_ = p;
    self->refresh();
  };
  r.onPlaying = [self](bool b) {
    if (!self) return;
    self->playing_ = b;
    self->refresh();
  };
  AudioPlayerManagerDesktop::instance().addPlayer(messageId(), localPath_, std::move(r), this);
}

// Works only once a duration is known and the manager holds a player for this message, so a tap on
// the slider before the first play has no effect. A fraction of 0.25 of 60000 ms seeks to 15000
// ms.
void AudioMessageDesktop::seekTo(qreal fraction) {
  if (!duration_ || *duration_ <= 0) return;
  auto& manager = AudioPlayerManagerDesktop::instance();
  if (!manager.playerOf(messageId())) return;
  const std::int64_t ms = std::llround(fraction * qreal(*duration_));
  manager.seek(messageId(), ms);
  emit seekRequested(ms);
}

// Makes fresh widgets on each rebuild and stores pointers to them for refresh(). The download and
// playback state lives in the bubble, not in the widgets, and so outlasts a rebuild.
void AudioMessageDesktop::buildContent(QVBoxLayout* column) {
  QWidget* host = card();
  column->setContentsMargins(0, 0, 0, 0);
  if (QWidget* name = buildAuthorName(host)) column->addWidget(name);
  if (QWidget* quote = buildRepliedMessageSection(host)) column->addWidget(quote);

  auto* player = new QWidget(host);
  // Fixed left to right even in a right-to-left interface, because the slider fills from the left
  // and fractionAt() measures from there.
  player->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(player);
  row->setContentsMargins(10, 10, 10, 0);
  row->setSpacing(5);
  // Room around the 45-pixel button for the rings.
  buttonBox_ = new QWidget(player);
  buttonBox_->setFixedSize(65, 65);
  const QColor& C = colors().noteColor;
  QColor back = colors().iconColor;
  back.setAlphaF(0.2);
  auto* cloud = new RoundButton(back, buttonBox_);
  cloud->setObjectName(QStringLiteral("voiceDownload"));
  // Centres the button in its box: (65 - 45) / 2 = 10. The play button has the same place, and
  // refresh() shows one of the two or neither.
  cloud->move(10, 10);
  cloud->icon = QStringLiteral("cloud-download-outline");
  cloud->iconColor = colors().iconColor;
  QPointer<AudioMessageDesktop> self = this;
  cloud->onTap = [self] {
    if (self && !self->downloading_) self->downloadSourceIfNeeded();
  };
  cloud_ = cloud;
  auto* play = new RoundButton(FColors::nightMode ? QColor(Qt::white) : Utility::darkenColor(C, 0.5), buttonBox_);
  play->setObjectName(QStringLiteral("voicePlay"));
  play->move(10, 10);
  play->onTap = [self] {
    if (self) self->playPause();
  };
  playButton_ = play;
  wave_ = new WaveEqualizer(playing_, FColors::nightMode ? Utility::lightenColor(C, 0.9) : Utility::darkenColor(C, 0.5),
                            buttonBox_);
  // Matches the button's diameter, while the widget itself covers the whole box so that the rings
  // have room to spread.
  wave_->setRingBase(45);
  wave_->setGeometry(0, 0, 65, 65);
  // An earlier ring belonged to the button box of the previous build and goes away with it.
  // Keeping the pointer would let refresh() use a deleted widget.
  ring_ = nullptr;
  ringTotal_ = -1;
  row->addWidget(buttonBox_);
  slider_ = new VoiceSlider(player);
  QColor inactive = Utility::enrichColor(C, 0.1);
  inactive.setAlphaF(0.3);
  slider_->setColors(Utility::enrichColor(C, 0.3), inactive);
  connect(slider_, &VoiceSlider::tapped, this, &AudioMessageDesktop::seekTo);
  row->addWidget(slider_, 1);
  player->setMinimumWidth(280);
  column->addWidget(player);

  auto* timeRow = new QWidget(host);
  timeRow->setLayoutDirection(Qt::LeftToRight);
  auto* th = new QHBoxLayout(timeRow);
  // The left margin is the player row's margin of 10 plus the button box of 65, so the time starts
  // where the box ends.
  th->setContentsMargins(75, 0, 10, 0);
  time_ = textLabel(QString(), FontSize::xSmall, colors().iconColor, timeRow);
  time_->setObjectName(QStringLiteral("voiceTime"));
  th->addWidget(time_);
  th->addStretch(1);
  column->addWidget(timeRow);

  const QString text = caption();
  if (!text.isEmpty()) {
    TextUtil::LinkOptions o;
    o.padding = QMargins(20, 6, 20, 0);
    column->addWidget(TextUtil::buildAutoLinkText(colors().textColor, 20, text, FontSize::medium, o, host));
  }
  column->addSpacing(10);
  column->addWidget(buildTimeRow(true, host));
  column->addSpacing(6);
}

// The one place where state is turned into visible widgets, so each change of state ends with a
// call to it. It sets everything anew and may be called at any time, even before the first build.
void AudioMessageDesktop::refresh() {
  if (!buttonBox_) return;
  const bool showPlay = local_;
  // Remote shows the cloud, downloading shows only the ring, and local shows the play button with
  // its wave.
  cloud_->setVisible(!showPlay && !downloading_);
  playButton_->setVisible(showPlay);
  wave_->setVisible(showPlay);
  // The wave and the play button share the box, so the wave has to be lifted above the button.
  wave_->raise();
  wave_->setInputs(playing_, wave_->color());
  if (downloading_ && !local_) {
    // A ring takes its maximum when made: a new total makes a new ring.
    if (!ring_ || ringTotal_ != downloadTotal_) {
      delete ring_;
      SimpleCircularProgressBar::Options o;
      // A download starts with a total of 0. When the first report says 12000 of 48000, the total
      // differs, so the ring is made again with 48000 as its maximum and then set to 12000, a
      // quarter.
      o.maxValue = qreal(downloadTotal_);
      ring_ = new SimpleCircularProgressBar(o, buttonBox_);
      // Centred on the 45-pixel button, its thick back stroke reaching past the button's edge.
      ring_->setGeometry(2, 2, 61, 61);
      ring_->show();
      ringTotal_ = downloadTotal_;
    }
    ring_->setValue(downloadProgress_);
  } else if (ring_) {
    // Reached when the download has ended, whether it worked or failed.
    delete ring_;
    ring_ = nullptr;
    ringTotal_ = -1;
  }
  slider_->setValue(sliderValue());
  time_->setText(timeText());
}

// ---- MediaTile ----

MediaTile::MediaTile(Kind kind, const QString& url, QWidget* parent) : QWidget(parent), kind_(kind) {
  setObjectName(kind == Kind::picture ? QStringLiteral("imageTile") : QStringLiteral("videoTile"));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Lets the layout ask heightForWidth(), so the tile can keep the picture's shape at the width it
  // is given.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  if (kind == Kind::picture) {
    FNetworkImage::Options o;
    o.url = url;
    o.fit = ImageFit::contain;
    o.filterQuality = FilterQuality::low;
    o.placeholderIcon = QStringLiteral("image");
    o.iconSize = 60;
    o.iconColor = FColors::secondaryTextColor;
    picture_ = new FNetworkImage(o, this);
    // The picture widget covers the tile, so without this it would be in the way of the tile's own
    // taps and long presses.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(picture_, &FNetworkImage::statusChanged, this, [this](FNetworkImage::Status s) {
      // The picture is drawn here, with the tile's corners; the spinner and placeholder stay.
      picture_->setVisible(s != FNetworkImage::Status::completed);
      // The size hint and the height change from placeholder values to the picture's real shape,
      // so the layout has to ask again.
      updateGeometry();
      update();
    });
  }
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(500);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Marks the press as used up, so the release that follows doesn't open the preview as well.
    longFired_ = true;
    if (onMenu) onMenu();
  });
}

void MediaTile::setLook(const QColor& border, bool captionFollows, bool mine) {
  border_ = border;
  captionFollows_ = captionFollows;
  mine_ = mine;
  update();
}

// The order is top left, top right, bottom right, bottom left, as roundedPath() takes them. With a
// caption below, the bottom edge is square. A picture of one's own without a caption gives 10, 10,
// 0 and the card's radius.
std::array<qreal, 4> MediaTile::corners() const {
  const qreal top = kind_ == Kind::picture ? 10 : 21;
  if (captionFollows_) return {top, top, 0, 0};
  const qreal r = MessageBubble::cardRadius;
  // Without a caption the bottom corners are the card's.
  return mine_ ? std::array<qreal, 4>{top, top, 0, r} : std::array<qreal, 4>{top, top, r, 0};
}

// A loaded 1600 x 1200 picture at width 300 gives 225. Until it has loaded, a width of 300 gives
// 198. The null check also rules out a division by a width of zero.
int MediaTile::heightForWidth(int width) const {
  if (kind_ == Kind::video) return 200;
  if (picture_ && picture_->status() == FNetworkImage::Status::completed && !picture_->image().isNull()) {
    // The picture's own aspect ratio at the width it is given.
    const QSize s = picture_->image().size();
    return std::max(1, qRound(qreal(width) * s.height() / s.width()));
  }
  return qRound(width * 0.66);
}

QSize MediaTile::sizeHint() const {
  if (kind_ == Kind::video) return {450, 200};
  if (picture_ && picture_->status() == FNetworkImage::Status::completed && !picture_->image().isNull()) {
    // Divides by the pixel ratio to get the size in the widget's own units.
    const QSize s = picture_->image().size() / std::max<qreal>(1, picture_->image().devicePixelRatio());
    // The 8 stands for the bubble's margins of 4 on each side, so the tile fits in the widest
    // card. A picture of 200 x 100 is raised to a width of 250, and its height follows as 125.
    const int w = std::clamp(s.width(), 250, MessageBubble::maxCardWidth - 8);
    return {w, heightForWidth(w)};
  }
  return {260, 170};
}

void MediaTile::resizeEvent(QResizeEvent*) {
  if (picture_) picture_->setGeometry(rect());
}

void MediaTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto c = corners();
  // Half a pixel in on each side, so that the one-pixel border falls on whole pixels and isn't cut
  // off at the edge.
  const QPainterPath path = roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), c[0], c[1], c[2], c[3]);
  if (kind_ == Kind::video) {
    p.fillPath(path, Qt::black);
    FIcons::paint(p, QRectF(width() / 2.0 - 30, height() / 2.0 - 30, 60, 60), QStringLiteral("play"), Qt::white);
    return;
  }
  if (picture_ && picture_->status() == FNetworkImage::Status::completed && !picture_->image().isNull()) {
    // Scaled to fit inside the tile, clipped to its corners.
    const QImage& image = picture_->image();
    // A square picture in a 300 x 200 tile becomes 200 x 200 and is drawn from x = 50.
    QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // The clip must be undone before the border is drawn, or the outer half of the line would be
    // cut away along the path.
    p.save();
    p.setClipPath(path);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, image);
    p.restore();
  }
  p.setPen(QPen(border_, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void MediaTile::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  longFired_ = false;
  longPress_->start();
}

void MediaTile::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // Read before the timer is stopped. A timer that no longer runs means that the long press has
  // fired or that no left press came before, and neither counts as a tap.
  const bool wasLong = longFired_ || !longPress_->isActive();
  longPress_->stop();
  if (!wasLong && rect().contains(event->position().toPoint()) && onTap) onTap();
}

void MediaTile::contextMenuEvent(QContextMenuEvent* event) {
  // The picture's own secondary click goes to the host's menu only.
  event->accept();
  if (onMenu) onMenu();
}

// ---- ImageMessage and VideoMessage ----

ImageMessage::ImageMessage(BubbleInputs inputs, QWidget* parent)
    : ImageMessage(std::move(inputs), MediaTile::Kind::picture, parent) {}

ImageMessage::ImageMessage(BubbleInputs inputs, MediaTile::Kind kind, QWidget* parent)
    : MessageBubble(std::move(inputs), parent), kind_(kind) {
  setObjectName(kind == MediaTile::Kind::picture ? QStringLiteral("imageMessage") : QStringLiteral("videoMessage"));
  // kind_ is already set here, and buildContent() needs it. VideoMessage also gets its content
  // through this call.
  rebuild();
}

QWidget* ImageMessage::openedPreview() const { return preview_; }

// Returns null when no viewer is installed. Otherwise the viewer gets a list of this one address
// and starts at index 0.
QWidget* ImageMessage::launchPreview() {
  if (!ChatPageHooks::mediaViewer()) return nullptr;
  preview_ = ChatPageHooks::mediaViewer()(this, {QString::fromStdString(message().address)}, 0);
  return preview_;
}

void ImageMessage::buildContent(QVBoxLayout* column) {
  QWidget* host = card();
  column->setContentsMargins(4, 4, 4, 4);
  if (QWidget* name = buildAuthorName(host)) column->addWidget(name);
  if (QWidget* quote = buildRepliedMessageSection(host)) column->addWidget(quote);
  const QString text = caption();
  tile_ = new MediaTile(kind_, QString::fromStdString(message().address), host);
  // The tile has to know whether a caption follows, because that decides if its bottom corners are
  // square or take the card's shape.
  tile_->setLook(colors().backColor, !text.isEmpty(), isMine());
  QPointer<ImageMessage> self = this;
  tile_->onTap = [self] {
    if (self) self->launchPreview();
  };
  tile_->onMenu = [self] {
    // A long press or secondary click on the tile goes to the host alone. Without a host callback
    // nothing opens.
    if (self && self->inputs().onMessageMenu) self->inputs().onMessageMenu(self, self->message());
  };
  column->addWidget(tile_);
  if (!text.isEmpty()) {
    TextUtil::LinkOptions o;
    o.padding = QMargins(10, 10, 10, 10);
    const int lines = kind_ == MediaTile::Kind::picture ? captionLines : VideoMessage::captionLines;
    column->addWidget(TextUtil::buildAutoLinkText(colors().textColor, lines, text, FontSize::medium, o, host));
  } else {
    column->addSpacing(10);
  }
  // Own messages' rows start at the right, others' at the left; only as wide as their content.
  QWidget* time = buildTimeRow(isMine(), host);
  time->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // AlignAbsolute keeps left and right as they are in a right-to-left interface, where Qt would
  // otherwise swap them.
  column->addWidget(time, 0, (isMine() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
}

VideoMessage::VideoMessage(BubbleInputs inputs, QWidget* parent)
    : ImageMessage(std::move(inputs), MediaTile::Kind::video, parent) {}

// Returns null for a kind without a bubble here, so the caller must check the result. The kind is
// read before the inputs are moved into the bubble.
MessageBubble* createMessageBubble(BubbleInputs inputs, QWidget* parent) {
  switch (inputs.message.kind) {
    case ChatMessageKind::audio:
      return new AudioMessageDesktop(std::move(inputs), parent);
    case ChatMessageKind::image:
      return new ImageMessage(std::move(inputs), parent);
    case ChatMessageKind::video:
      return new VideoMessage(std::move(inputs), parent);
    default:
      return nullptr;
  }
}

}  // namespace app
