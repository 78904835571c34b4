#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/common_export.h"
#include "app/file/instagram/instagram_bloc.h"
#include "app/navigation/owned_task.h"

class QFileDialog;
class QLineEdit;
class QScrollArea;
class QTextEdit;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ColorCircle;
class FActionBar;
class FButton;
class ModalRoute;
class SimpleCheckBoxItem;

// One colour of the template's colour row: the picture's ground, the circle, the upper and the
// lower info row.
struct TemplateSwatch {
  QColor shade50;
  QColor shade100;
  QColor shade500;
  QColor shade800;
};
FOLVAN_APP_EXPORT const std::array<TemplateSwatch, 7>& templateSwatches();
inline constexpr int kTemplateBlue = 2;

// The switches of a template; all off when an editor starts.
struct ImageTemplateOptions {
  bool thirdRow = false;
  bool fourthRow = false;
  bool customText = false;
  bool darkLayer = false;
  bool filePictures = false;
  bool price = false;
  bool code = false;
  // Templates 2 to 4 show their extra column only with both rows on.
  bool extraField() const { return thirdRow && fourthRow; }
};

// The template editor: the picture (what is saved), two rows of options, the colour row and the
// save button, in one scrolling column. A new one is made each time a template is chosen.
class FOLVAN_APP_EXPORT ImageTemplate : public QWidget {
  Q_OBJECT
 public:
  // `width` is the picture's width W: square for template 1, W by 5W/4 for the others.
  ImageTemplate(const InstagramState& state, int width, QWidget* parent = nullptr);
  ~ImageTemplate() override;

  int templateNumber() const { return _template; }
  int pictureWidth() const { return _width; }
  // The capture area.
  QWidget* picture() const { return _picture; }
  // controller1 .. controller24 at 1 .. 24; slot 24 is the custom text.
  QLineEdit* controller(int slot) const;
  QTextEdit* customText() const { return _customText; }
  const ImageTemplateOptions& options() const { return _options; }
  // The index, in the file's photos, of the photo the pager shows.
  int photoShown() const { return _page; }
  int paletteColor() const { return _palette; }
  const QString& backgroundPicture() const { return _background; }
  const QImage& backgroundImage() const { return _backgroundImage; }
  const QString& portrait() const { return _portrait; }
  QWidget* portraitView() const { return _portraitView; }
  QWidget* pager() const { return _pager; }
  QWidget* darkLayer() const { return _dark; }
  QWidget* priceRow(int n) const { return _priceBoxes[std::size_t(n)]; }  // 0 part, 1 code, 2 whole
  QWidget* customTextBox() const { return _customBox; }
  ColorCircle* colorCircle(int n) const { return _circles[std::size_t(n)]; }
  // The labels of the first option row, in reading order.
  QStringList firstRowLabels() const;
  // The two open pickers, while one is open.
  QFileDialog* backgroundPicker() const;
  QFileDialog* portraitPicker() const;

  // A new width W (the window was resized): the same template, drawn anew at that width.
  void setPictureWidth(int width);

  // What a tap on each option and colour does.
  void setOptions(const ImageTemplateOptions& options);
  void setExtraField(bool on);
  void setPaletteColor(int index);
  void setBackgroundPicture(const QString& path);
  void setPortrait(const QString& path);
  // A background or portrait past the pixel cap is reduced as a file's pictures are; one that is
  // no raster picture, or cannot be reduced, is refused with `Luban::refusedText`.
  void pickBackground();
  void pickPortrait();

  // Saves the picture (button "ذخیره تصاویر"): one PNG in Documents/folvan, whose path the
  // message shows, or the dialog that asks for a maximised window. With `postWidth` (button
  // "ذخیره برای پست"), the picture is drawn that many pixels wide instead of as on screen:
  // 1080 by 1080, or 1080 by 1350 for the upright templates, the sizes social posts take.
  OwnedTask<> save(int postWidth = 0);
  static constexpr int kPostWidth = 1080;
  // The pictures saved by this editor, in order: the path written and the one the message names
  // and "باز کردن" opens (the same file).
  const std::vector<std::pair<QString, QString>>& saved() const { return _saved; }
  // Redraws of the picture, also those asked by the window gaining focus.
  int redraws() const { return _redraws; }

  static const QString& saveTitle();  // "ذخیره تصویر"
  static QString notMaximizedText();
  static const QString& savedText();
  static const QString& failedText();  // "ذخیره تصویر انجام نشد"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  OwnedTask<> takePicture(QString path, bool portrait);
  void buildPicture();
  void buildControls(QWidget* column);
  void redraw();
  void layoutTemplate1(int w, int h);
  void layoutColumns(int w, int h);
  void layoutTemplate4(int w, int h);
  void layoutCommon(int w, int h);
  void showPage(int index);
  void failed(const QString& reason);
  QFileDialog* openPicker(const QString& name, void (ImageTemplate::*apply)(const QString&));

  int _template;
  int _width;
  int _height;
  std::optional<localdb::FileModel> _file;
  std::optional<localdb::UserModel> _user;
  ImageTemplateOptions _options;
  int _palette = kTemplateBlue;
  QString _background;
  QImage _backgroundImage;
  QString _portrait;
  QImage _portraitImage;
  int _page = 0;
  int _redraws = 0;
  int _picks[2] = {0, 0};  // picks of the background and of the portrait, to drop an overtaken one

  QWidget* _picture = nullptr;
  QWidget* _pager = nullptr;
  QWidget* _pagerImage = nullptr;
  QWidget* _dark = nullptr;
  std::array<QLineEdit*, 23> _cells{};
  QWidget* _portraitView = nullptr;
  QWidget* _portraitAvatar = nullptr;
  std::array<QWidget*, 3> _priceBoxes{};
  QWidget* _customBox = nullptr;
  QTextEdit* _customText = nullptr;
  std::vector<SimpleCheckBoxItem*> _row1;
  std::vector<SimpleCheckBoxItem*> _row2;
  std::array<ColorCircle*, 7> _circles{};
  QWidget* _colours = nullptr;
  FButton* _saveButton = nullptr;
  FButton* _postButton = nullptr;
  QPointer<QWidget> _backgroundPicker;
  QPointer<QWidget> _portraitPicker;
  QPointer<QWidget> _mainWindow;
  std::vector<std::pair<QString, QString>> _saved;
};

// The chooser: four cards with the sample picture of each template and its caption.
class FOLVAN_APP_EXPORT TemplateChooser : public QWidget {
  Q_OBJECT
 public:
  explicit TemplateChooser(std::function<void(int)> onChoose, QWidget* parent = nullptr);
  static QString caption(int number);

 private:
  std::function<void(int)> _onChoose;
};

// The frame of the page: the title, the back action and, 700 wide at most and centred, the
// chooser or the template editor.
class FOLVAN_APP_EXPORT InstagramView : public QWidget {
  Q_OBJECT
 public:
  explicit InstagramView(InstagramBloc& bloc, QWidget* parent = nullptr);

  FActionBar* actionBar() const { return _bar; }
  TemplateChooser* chooser() const { return _chooser; }
  ImageTemplate* editor() const { return _editor; }
  // The side inset of the content: half of what the width exceeds 700 by.
  int inset() const;
  void back();

  // Off for tests and pictures: the body changes without the fade and scale.
  static bool animate;
  static constexpr int transitionMs = 200;
  static constexpr int maxWidth = 700;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const InstagramState& state);
  void placeBody();
  void reveal(QWidget* body);

  InstagramBloc& _bloc;
  FActionBar* _bar = nullptr;
  QWidget* _area = nullptr;
  QScrollArea* _scroll = nullptr;
  QPointer<TemplateChooser> _chooser;
  QPointer<ImageTemplate> _editor;
  bool _closing = false;
};

// The page of route "instagram", built with the open model's JSON text.
class FOLVAN_APP_EXPORT InstagramPage : public QWidget {
  Q_OBJECT
 public:
  InstagramPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~InstagramPage() override;

  InstagramBloc& bloc() const { return *_bloc; }
  InstagramView* view() const { return _view; }

 private:
  BlocPtr<InstagramBloc> _bloc;
  InstagramView* _view = nullptr;
};

}  // namespace app
