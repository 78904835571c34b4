#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QString>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// One run of a text shown with links: plain, or a link with what a tap opens.
struct FOLVAN_APP_EXPORT TextSpan {
  QString text;
  bool isLink = false;
  // The web address as written, "tel:" and the number's digits, or "mailto:" and the address.
  QString target;

  bool operator==(const TextSpan&) const = default;
};

// Rich text of spans that wraps at the width it is given and shows at most `maxLines` lines,
// the last one ending in "…" when more would follow. Links take the pointing hand and open
// through `Utility::openLink` on a click.
class FOLVAN_APP_EXPORT AutoLinkText : public QWidget {
  Q_OBJECT
 public:
  AutoLinkText(QList<TextSpan> spans, const QFont& font, const QColor& color, int maxLines,
               std::optional<Qt::Alignment> align = {}, std::optional<qreal> lineSpacing = {},
               QWidget* parent = nullptr);

  const QList<TextSpan>& spans() const { return spans_; }
  int maxLines() const { return maxLines_; }
  // Lines of the whole text at the current width, and how many of them are drawn.
  int lineCount() const;
  int shownLines() const { return std::min(lineCount(), maxLines_); }
  // The target of the link under a point of the widget; empty when none.
  QString linkAt(const QPoint& point) const;
  // What the click on a link does; `Utility::openLink` unless replaced.
  std::function<void(const QString& target)> onLink;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void linkActivated(const QString& target);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void layoutAt(int width) const;
  // The bottom of line `lines` (1-based) of the laid-out document.
  qreal bottomOfLine(int lines) const;

  QList<TextSpan> spans_;
  int maxLines_;
  mutable QTextDocument doc_;
  mutable int laidOutWidth_ = -1;
  QString pressed_;
};

// A label on one line that ends in "…" when the text does not fit.
class FOLVAN_APP_EXPORT MarqueeText : public QLabel {
  Q_OBJECT
 public:
  explicit MarqueeText(const QString& text, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The text drawn at the current width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A wrapped label whose font shrinks by one pixel at a time, from its start size down to 5,
// until the text fits the maximum lines at its width.
class FOLVAN_APP_EXPORT AutoSizeText : public QLabel {
  Q_OBJECT
 public:
  AutoSizeText(const QString& text, const QFont& font, int maxLines, QWidget* parent = nullptr);
  int shownSize() const { return font().pixelSize(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  QFont start_;
  int maxLines_;
};

// The look of TextUtil::buildText.
struct FOLVAN_APP_EXPORT TextStyle {
  std::optional<QColor> color;  // the primary text colour when none
  QString fontFamily;           // the application font when empty
  std::optional<int> fontSize;  // 18 when none
  bool isBold = false;
  QString key;  // the object name
  std::optional<qreal> letterSpacing;
  std::optional<qreal> lineSpacing;  // line height as a factor of the font size
  std::optional<int> maxLines;
  std::optional<Qt::TextElideMode> overflow;
  std::optional<QMargins> padding;
  std::optional<Qt::Alignment> textAlign;
};

// TextUtil::buildAutoSizeText: the size it starts from.
struct FOLVAN_APP_EXPORT AutoSizeTextOptions {
  QString fontFamily;
  int fontSize = 18;
  std::optional<Qt::Alignment> textAlign;
};

// TextUtil::buildAutoLinkText.
struct FOLVAN_APP_EXPORT LinkTextOptions {
  bool isBold = false;
  std::optional<qreal> lineSpacing;
  std::optional<QMargins> padding;
  std::optional<Qt::Alignment> textAlign;
};

// The builders every page puts text on screen with, so that all text has the same font, sizes
// and colours. The application font stands for every family the designs name.
class FOLVAN_APP_EXPORT TextUtil {
 public:
  static constexpr int defaultFontSize = 18;
  static constexpr int minAutoSize = 5;
  // Material blue 500.
  static QColor linkColor() { return QColor(33, 150, 243); }

  using Style = TextStyle;

  static QLabel* buildText(const std::optional<QString>& text, const Style& style = {}, QWidget* parent = nullptr);
  static QLabel* buildCenterText(const QColor& color, const QString& text, Style style = {}, QWidget* parent = nullptr);
  static MarqueeText* buildMarquee(const QColor& color, const QString& text, int fontSize, QWidget* parent = nullptr);
  static MarqueeText* buildCenterMarquee(const QColor& color, const QString& text, int fontSize,
                                         QWidget* parent = nullptr);

  using AutoSizeOptions = AutoSizeTextOptions;
  static AutoSizeText* buildAutoSizeText(const QColor& color, int maxLines, const QString& text,
                                         const AutoSizeOptions& options = {}, QWidget* parent = nullptr);
  static AutoSizeText* buildCenterAutoSizeText(const QColor& color, const QString& text, int maxLines = 1,
                                               AutoSizeOptions options = {}, QWidget* parent = nullptr);
  // The size from `start` down to 5 at which the wrapped text first fits `maxLines` lines of
  // `width` pixels.
  static int autoSizeFontSize(const QString& text, const QFont& font, int start, int maxLines, int width);

  using LinkOptions = LinkTextOptions;
  // Addresses, telephone numbers and e-mail addresses of the text become links; the empty text
  // gives `buildText` of it.
  static QWidget* buildAutoLinkText(const QColor& color, int maxLines, const QString& text, int fontSize,
                                    const LinkOptions& options = {}, QWidget* parent = nullptr);
  // The text with its digits made ASCII, cut into plain runs and links, left to right.
  static QList<TextSpan> linkSpans(const QString& text);

  // The width of the text laid out right to left, bold at 22.
  static qreal textWidth(const QColor& color, const QString& text);
};

}  // namespace app
