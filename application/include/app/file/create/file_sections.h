#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "app/common/common_export.h"
#include "app/file/create/file_state.h"
#include "app/map/mini_map.h"

class QFileDialog;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace app {

class ColorCircle;
class FButton;
class FInputView;
class FileBloc;
class ListCheckBox;

// The fixed entries of the file editor below the form's cards, in their order: an offer has
// no requested districts, a request no location.
enum class FileSectionKind {
  districts,
  hashtags,
  description,
  date,
  visit,
  assign,
  label,
  options,
  mediaButton,
  media,
  mapButton,
  miniMap,
};

// One entry of the editor below the cards. It is built once for the page's kind of file and
// takes every new state of the editor.
class FOLVAN_APP_EXPORT FileSection : public QWidget {
  Q_OBJECT
 public:
  FileSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent = nullptr);

  FileSectionKind kind() const { return _kind; }
  // `margin` and `screenWidth` are the page's content margin and width.
  virtual void applyState(const FileState& state, int margin, int screenWidth) = 0;

  // The entries of an offer (11) or a request (10).
  static std::vector<FileSectionKind> kindsFor(std::int64_t tradeType);
  static FileSection* make(FileBloc& bloc, FileSectionKind kind, QWidget* parent = nullptr);

 protected:
  FileBloc& _bloc;

 private:
  FileSectionKind _kind;
};

// A card around a section's content, drawn in the card colour.
class FOLVAN_APP_EXPORT FileSectionCard : public FileSection {
  Q_OBJECT
 public:
  using FileSection::FileSection;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Requested districts or hashtags: the chosen ones as chips with a cross, and the button that
// opens the chooser. The section keeps its own copy of the choice, renewed by every state.
class FOLVAN_APP_EXPORT FileTagSection : public FileSectionCard {
  Q_OBJECT
 public:
  FileTagSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent = nullptr);

  void applyState(const FileState& state, int margin, int screenWidth) override;
  // The titles of the chips shown, in order.
  QStringList chipTitles() const;
  void openChooser();

 private:
  void showChips();
  void remove(int index);

  QLabel* _title = nullptr;
  QWidget* _chips = nullptr;
  QGridLayout* _grid = nullptr;
  FButton* _select = nullptr;
  std::vector<localdb::District> _districts;
  std::vector<localdb::Hashtag> _hashtags;
};

// The description: a multi-line field bound to the editor's text. Enter leaves carriage return
// and line feed line ends, and an empty line holds one space.
class FOLVAN_APP_EXPORT FileDescriptionSection : public FileSectionCard {
  Q_OBJECT
 public:
  explicit FileDescriptionSection(FileBloc& bloc, QWidget* parent = nullptr);

  void applyState(const FileState& state, int margin, int screenWidth) override;
  FInputView* field() const { return _field; }

  // The text and caret after Enter was pressed with the caret at `caret`; none when the text
  // stays as it is.
  static std::optional<std::pair<QString, int>> handleEnter(const QString& text, int caret);

 private:
  void onChanged(const QString& text);

  FInputView* _field = nullptr;
  std::shared_ptr<TextController> _controller;
  bool _writing = false;
};

// A title and a dark box with the current value; a tap on the box runs the section's action:
// the registration date, the visiting hours or the agent.
class FOLVAN_APP_EXPORT FileValueSection : public FileSectionCard {
  Q_OBJECT
 public:
  FileValueSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent = nullptr);

  void applyState(const FileState& state, int margin, int screenWidth) override;
  QString title() const;
  QString value() const;
  void tap();

  // Whether the user may give the file to an agent: manager level or secretary, in an
  // agency with agents.
  static bool canAssign(const FileState& state);

 private:
  void selectDate();
  void selectVisit();
  void assignTo();

  QLabel* _title = nullptr;
  FButton* _value = nullptr;
};

// Six colour circles for the labels 6 to 1. The chosen label is the file's when the section is
// built and the tapped one after that: the editor does not redraw for a label.
class FOLVAN_APP_EXPORT FileLabelSection : public FileSectionCard {
  Q_OBJECT
 public:
  explicit FileLabelSection(FileBloc& bloc, QWidget* parent = nullptr);

  void applyState(const FileState& state, int margin, int screenWidth) override;
  std::optional<std::int64_t> label() const { return _label; }
  QList<ColorCircle*> circles() const { return _circles; }

 private:
  void choose(std::int64_t label);

  QList<ColorCircle*> _circles;
  std::optional<std::int64_t> _label;
  bool _taken = false;
};

// The check rows: Telegram, private, archive and SMS, each only where it applies.
class FOLVAN_APP_EXPORT FileOptionsSection : public FileSectionCard {
  Q_OBJECT
 public:
  enum Row { telegram, isPrivate, archive, sms };
  explicit FileOptionsSection(FileBloc& bloc, QWidget* parent = nullptr);

  void applyState(const FileState& state, int margin, int screenWidth) override;
  // The rows shown, in order.
  std::vector<Row> rows() const { return _rows; }
  ListCheckBox* row(Row row) const;

  static std::vector<Row> rowsFor(const FileState& state);
  static QString titleOf(Row row);

 private:
  void changed(Row row, bool value);

  QVBoxLayout* _column = nullptr;
  std::vector<Row> _rows;
  std::vector<ListCheckBox*> _boxes;
};

// The button that picks pictures, videos, audio and documents from the disk.
class FOLVAN_APP_EXPORT FileMediaButton : public FileSection {
  Q_OBJECT
 public:
  explicit FileMediaButton(FileBloc& bloc, QWidget* parent = nullptr);

  void applyState(const FileState& state, int margin, int screenWidth) override;
  FButton* button() const { return _button; }
  // The open picker, while there is one.
  QFileDialog* picker() const;
  void pick();

  // "Media (*.jpg *.jpeg ...)": pictures, videos, audio and documents.
  static QString nameFilter();
  static const QString& offlineText();

 private:
  FButton* _button = nullptr;
  QPointer<QFileDialog> _picker;
};

// The location: the button that opens the map to pick a point, and the still map of the point.
class FOLVAN_APP_EXPORT FileLocationSection : public FileSection {
  Q_OBJECT
 public:
  FileLocationSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent = nullptr);

  void applyState(const FileState& state, int margin, int screenWidth) override;
  MiniMap* map() const { return _map; }
  void selectLocation();

  // The file's point, else the user's, else the middle of Tehran.
  static LatLng centerOf(const FileState& state);
  static bool hasLocation(const FileState& state);
  // A point the map page handed back, or none for anything else.
  static std::optional<LatLng> pointOf(const QVariant& result);

 private:
  FButton* _button = nullptr;
  MiniMap* _map = nullptr;
  MiniMapController* _controller = nullptr;
  std::shared_ptr<MapController> _boundTo;
  std::optional<std::pair<LatLng, bool>> _shown;
};

}  // namespace app
