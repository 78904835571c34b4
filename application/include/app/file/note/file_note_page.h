#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/chat/chat_message.h"
#include "app/common/common_export.h"
#include "app/file/note/state/file_note_bloc.h"

class QLabel;
class QPropertyAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class ColorCircle;
class FActionBar;
class FChatView;
class FileDetailsForm;
class LottieView;
class MediaNoteDialog;
class VisitNoteDialog;

// The chat's wallpaper: the picture tiled at its own size (scale 2), tinted by the conversation
// colour: at night the colour is added to it at 60 %, by day the colour's hue and saturation
// over the picture's lightness at 20 %.
class FOLVAN_APP_EXPORT FileNoteWallpaper : public QWidget {
  Q_OBJECT
 public:
  explicit FileNoteWallpaper(QWidget* parent = nullptr);
  void setColorIndex(int index);
  int colorIndex() const { return index_; }
  // The tinted tile for a colour in the current mode (made once per colour and mode).
  QImage tile(const QColor& color) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  int index_ = 1;
  mutable QHash<QString, QImage> tiles_;
};

// A recorded visit in the conversation: when, the kind, the applicant (a tap opens the file),
// the description and the message it answers. Own cards stand at the start of the line, blue
// with a square bottom-right corner; others' at the end, light grey, square bottom-left.
class FOLVAN_APP_EXPORT VisitNoteMessageCard : public QWidget {
  Q_OBJECT
 public:
  VisitNoteMessageCard(const ChatMessage& message, int maxWidth, bool own,
                       repository::ApplicationRepository* repository, QWidget* parent = nullptr);

  bool own() const { return own_; }
  QWidget* card() const { return card_; }
  QWidget* applicantRow() const { return applicant_; }
  // The reply preview's text; empty when it answers nothing.
  QString replyText() const { return replyText_; }
  // Opens the applicant's file when it is stored and visible, else the toast.
  void openApplicant();

  // The reply preview for a replied message: an icon name and the text.
  static std::pair<QString, QString> replyPreview(const ChatMessage& replied);
  static QString notFoundText();  // "فایل متقاضی پیدا نشد."

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ChatMessage message_;
  int maxWidth_;
  bool own_;
  repository::ApplicationRepository* repository_;
  QWidget* card_ = nullptr;
  QWidget* applicant_ = nullptr;
  QString replyText_;
};

// Route "file_note": one file's conversation over its tinted wallpaper, the palette, the visit
// and media dialogs, and beside them on windows wider than 1000 the file's details.
class FOLVAN_APP_EXPORT FileNotePage : public QWidget {
  Q_OBJECT
 public:
  FileNotePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~FileNotePage() override;

  FileNoteBloc& bloc() const { return *bloc_; }
  FChatView* chatView() const { return chat_; }
  FActionBar* actionBar() const;
  QString title() const;
  // Shown only while a file is loaded.
  CircleIcon* visitButton() const { return visit_; }
  QWidget* detailsPane() const { return details_; }
  QWidget* palette() const { return palette_; }
  QList<ColorCircle*> paletteCircles() const { return circles_; }
  LottieView* emptyAnimation() const { return empty_; }
  FileNoteWallpaper* wallpaper() const { return wallpaper_; }
  // The page's current dialogs, while the page keeps them.
  VisitNoteDialog* visitDialog() const { return visitDialog_.get(); }
  MediaNoteDialog* mediaDialog() const { return mediaDialog_.get(); }

  void openVisitDialog();
  void openMediaDialog(const QString& path);
  void back();

  static bool hasDetails(int windowWidth) { return windowWidth > 1000; }
  // The side margin of each palette circle so that ten of them span the chat's share.
  static double paletteMargin(int windowWidth);
  // Off for tests and pictures: the palette moves at once.
  static bool animate;
  static constexpr int kPaletteMs = 300;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const FileNoteState& state);
  void relayout();
  void placeVisit();
  void placePalette(bool animated);
  void renderDetails(const FileNoteState& state);
  QWidget* customMessage(const ChatMessage& message, std::optional<int> width);

  repository::ApplicationRepository& repository_;
  BlocPtr<FileNoteBloc> bloc_;
  QWidget* scaffoldBody_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* chatArea_ = nullptr;
  FileNoteWallpaper* wallpaper_ = nullptr;
  FChatView* chat_ = nullptr;
  LottieView* empty_ = nullptr;
  QWidget* palette_ = nullptr;
  QList<ColorCircle*> circles_;
  QPropertyAnimation* paletteMove_ = nullptr;
  QWidget* details_ = nullptr;
  QWidget* detailsBar_ = nullptr;
  QLabel* detailsLabel_ = nullptr;
  QLabel* detailsCode_ = nullptr;
  FileDetailsForm* form_ = nullptr;
  CircleIcon* visit_ = nullptr;
  std::unique_ptr<VisitNoteDialog> visitDialog_;
  std::unique_ptr<MediaNoteDialog> mediaDialog_;
  bool paletteShown_ = false;
  bool rendered_ = false;
};

}  // namespace app
