/*
 * Shows a file's change log as a column of cards, one HTML text to a card, or a waiting or empty
 * notice in its place. The page makes the bloc, builds the view on it and then adds the event that
 * starts the loading; on each state the view deletes its content widget and builds the one that
 * fits. The HTML is laid out by a document that answers resource requests with nothing, and a
 * text's height follows from the width it is given.
 */
#include "app/file/log/view/file_log_view.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_scaffold.h"

namespace app {

namespace {

constexpr int kCardPadding = 15;

// A document that loads nothing: every picture, style sheet or other resource the text names is
// answered with nothing, whether a local file, a data address or a network address.
class InertDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;
  // Counts requests, not distinct names: a resource asked for twice adds two.
  int refused = 0;

 protected:
  QVariant loadResource(int, const QUrl&) override {
    ++refused;
    return QVariant();
  }
};

// Stands in for the layout's own picture handler, which, when the document answers nothing,
// still reads a picture's file by its name: a picture takes no room and draws nothing.
class InertImageHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  using QObject::QObject;
  QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {0, 0}; }
  void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

// A rounded box in a colour read when it is painted.
class Box : public QWidget {
 public:
  Box(std::function<QColor()> color, QWidget* parent = nullptr) : QWidget(parent), color_(std::move(color)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }

 private:
  std::function<QColor()> color_;
};

class SadFace : public QWidget {
 public:
  explicit SadFace(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(120, 120); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    FIcons::paint(p, QRectF(rect()), QStringLiteral("emoticon-sad-outline"), materialColor(MaterialSwatch::blue, 900));
  }
};

// The colour is taken when the label is built, unlike a Box's, so a later change of it shows only
// once the label is built again.
QLabel* centredText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(appFont(16));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, FColors::primaryTextColor);
  label->setPalette(palette);
  return label;
}

}  // namespace

// ---- HtmlTextView ----

HtmlTextView::HtmlTextView(const QString& html, QWidget* parent) : QWidget(parent), document_(new InertDocument(this)) {
  setObjectName(QStringLiteral("fileLogText"));
  document_->setDefaultFont(appFont(15));
  document_->setDocumentMargin(0);
  QTextOption option = document_->defaultTextOption();
  option.setTextDirection(Qt::RightToLeft);
  // Without AlignAbsolute, right would mean the trailing side, which in right-to-left text is the
  // left.
  option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
  // A word longer than the line is broken inside; the list has no horizontal scroll bar to reach
  // what would stick out.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document_->setDefaultTextOption(option);
  // Has to come before setHtml, so that the layout never meets a picture while its own handler is
  // still in place. The document owns the handler.
  document_->documentLayout()->registerHandler(QTextFormat::ImageObject, new InertImageHandler(document_));
  document_->setHtml(html);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts call heightForWidth only when the policy says so; without it a card would keep the
  // height of its size hint whatever its width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

HtmlTextView::~HtmlTextView() = default;

QString HtmlTextView::plainText() const { return document_->toPlainText(); }

// The cast holds because the constructor makes document_ an InertDocument and nothing here
// replaces it.
int HtmlTextView::refusedResources() const { return static_cast<InertDocument*>(document_)->refused; }

// Const, yet it rewraps the shared document to the width asked about. The height is rounded up: a
// text 40.2 high gets 41, so its last line is not cut.
int HtmlTextView::heightForWidth(int width) const {
  document_->setTextWidth(width);
  return int(std::ceil(document_->size().height()));
}

QSize HtmlTextView::sizeHint() const {
  // Before the first layout the width may be 0, at which the text would wrap into a very tall
  // column; 400 stands in for it.
  const int width = this->width() > 0 ? this->width() : 400;
  return {width, heightForWidth(width)};
}

void HtmlTextView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Layouts may have asked for the height at other widths since the last paint, so the real width
  // is set again before drawing.
  document_->setTextWidth(width());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  // Colours only the text to which the HTML gives no colour of its own.
  context.palette.setColor(QPalette::Text, FColors::secondaryTextColor);
  document_->documentLayout()->draw(&p, context);
}

// ---- FileLogView ----

const QString& FileLogView::waitText() {
  static const QString text = QStringLiteral("لطفا منتظر بمانید ...");
  return text;
}

const QString& FileLogView::emptyText() {
  static const QString text = QStringLiteral("هیچ تاریخچه ای از تغییرات انجام شده بر روی این فایل در دسترس نیست!");
  return text;
}

FileLogView::FileLogView(FileLogBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("fileLogView"));
  bloc_.subscribe(this, [this](const FileLogState& state) { render(state); });
  // Draws the state at hand, so there is content before the bloc emits anything.
  render(bloc_.state());
}

// Whole pixels: at kContentWidth + 101 each side gets 50, and relayout gives the odd pixel to the
// content, which becomes kContentWidth + 1 wide.
int FileLogView::sideMargin(int width) { return width > kContentWidth ? (width - kContentWidth) / 2 : 0; }

// Nothing is carried over between states: scroll position and the widgets handed out by entries()
// go with the old content.
void FileLogView::render(const FileLogState& state) {
  delete content_;
  // Loading is tested first, since a state still waiting for its logs has an empty list too and
  // would show the empty notice.
  if (state.loading) {
    content_ = buildLoading();
    shown_ = QStringLiteral("loading");
  } else if (state.logs.empty()) {
    content_ = buildEmpty();
    shown_ = QStringLiteral("empty");
  } else {
    content_ = buildEntries(state);
    shown_ = QStringLiteral("entries");
  }
  content_->setParent(this);
  relayout();
  // setParent leaves a widget hidden, so content put into a view already on screen would not
  // appear without this.
  content_->show();
}

QWidget* FileLogView::buildLoading() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("fileLogLoading"));
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(new CircularLoading(IndicatorSize::big, std::nullopt, 2), 0, Qt::AlignHCenter);
  column->addSpacing(20);
  column->addWidget(centredText(waitText(), box));
  column->addStretch(1);
  return box;
}

QWidget* FileLogView::buildEmpty() {
  auto* outer = new QWidget;
  outer->setObjectName(QStringLiteral("fileLogEmpty"));
  auto* centre = new QVBoxLayout(outer);
  centre->addStretch(1);
  auto* box = new Box([] { return FColors::primaryBackground; });
  // With side margins of 20 the sentence wraps within 360.
  box->setFixedWidth(400);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 30, 20, 30);
  column->addWidget(new SadFace, 0, Qt::AlignHCenter);
  column->addSpacing(30);
  column->addWidget(centredText(emptyText(), box));
  centre->addWidget(box, 0, Qt::AlignHCenter);
  centre->addStretch(1);
  return outer;
}

QWidget* FileLogView::buildEntries(const FileLogState& state) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("fileLogList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(10);
  for (const api::FileLogModel& log : state.logs) {
    auto* card = new Box([] { return FColors::cardBg; });
    card->setObjectName(QStringLiteral("fileLogEntry"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    // A log without a description still gets its card, with an empty text in it.
    inner->addWidget(new HtmlTextView(QString::fromStdString(log.desc.value_or(std::string()))));
    column->addWidget(card);
  }
  // Takes up the spare height, so that a few cards stay at the top at their own heights.
  column->addStretch(1);
  scroll->setWidget(list);
  list->setAutoFillBackground(false);  // setWidget turned it on: the page shows through
  return scroll;
}

// The list is empty while a notice is shown, and its pointers hold only until the next render.
QList<HtmlTextView*> FileLogView::entries() const {
  return content_ ? content_->findChildren<HtmlTextView*>() : QList<HtmlTextView*>();
}

// No layout manages the content widget, so it follows the view's size only through this call.
void FileLogView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void FileLogView::relayout() {
  if (!content_) return;
  const int margin = sideMargin(width());
  content_->setGeometry(margin, 0, width() - 2 * margin, height());
}

// ---- FileLogPage ----

const QString& FileLogPage::title() {
  static const QString text = QStringLiteral("تاریخچه فایل");
  return text;
}

FileLogPage::FileLogPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<FileLogBloc>(repository)) {
  setObjectName(QStringLiteral("page_file_log"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new FileLogView(*bloc_);
  ScaffoldBody::Options body;
  body.title = title();
  body.pageIcon = QStringLiteral("history");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Added last, when the view has already subscribed, so the state that ends the loading finds it
  // listening.
  bloc_->add(FileLogInitialEvent{query});
}

FileLogPage::~FileLogPage() = default;

}  // namespace app

#include "file_log_view.moc"
