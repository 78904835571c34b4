#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/print/print_bloc.h"

class QPrinter;
class QScrollArea;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

// The sheet drawn as a page of paper: at most 700 wide, 10 about it, through the same routine
// that writes the PDF.
class FOLVAN_APP_EXPORT PrintPreview : public QWidget {
  Q_OBJECT
 public:
  explicit PrintPreview(QWidget* parent = nullptr);
  void setState(const PrintState& state);
  const PrintState& state() const { return _state; }
  // The page's drawn rectangle at the current width.
  QRectF pageRect() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PrintState _state;
};

// The settings dialog: five switches over a copy of the state's flags, saved by its button.
class FOLVAN_APP_EXPORT PrintDialog {
 public:
  PrintDialog(const PrintState& state, std::function<void(const PrintShowEvent&)> onSave);
  QPointer<ModalRoute> show(QWidget* context);

  static const QString& title();  // "تنظیمات پرینت"
  static constexpr const char* saveName = "printSave";

 private:
  std::shared_ptr<PrintShowEvent> _values;
  std::function<void(const PrintShowEvent&)> _onSave;
};

// The page of route "print": the preview with its print, save-a-copy and settings buttons.
class FOLVAN_APP_EXPORT PrintView : public QWidget {
  Q_OBJECT
 public:
  explicit PrintView(PrintBloc& bloc, QWidget* parent = nullptr);

  static const QString& title();  // "پرینت مشخصات فایل"
  PrintPreview* preview() const { return _preview; }
  // Whether the print button shows: a printer is listed.
  static bool canPrint();
  QWidget* printButton() const { return _print; }

  void openSettings();
  // Prints through the system's dialog.
  void print();
  // Prints on the given printer without a dialog; false (and a log line) on failure. A printer
  // that writes a file (PDF) says where it went.
  bool printTo(QPrinter& printer);
  // Asks where to keep a copy ("file_<code>.pdf" in Documents) and writes it there.
  void share();
  // Writes the PDF of the current switches to the path.
  bool saveCopy(const QString& path);

 private:
  void render(const PrintState& state);

  PrintBloc& _bloc;
  QWidget* _content = nullptr;
  QWidget* _bar = nullptr;
  QWidget* _print = nullptr;
  QScrollArea* _scroll = nullptr;
  PrintPreview* _preview = nullptr;
  bool _closing = false;
};

class FOLVAN_APP_EXPORT PrintPage : public QWidget {
  Q_OBJECT
 public:
  PrintPage(repository::ApplicationRepository& repository, const QString& fileId, QWidget* parent = nullptr);
  ~PrintPage() override;

  PrintBloc& bloc() const { return *_bloc; }
  PrintView* view() const { return _view; }

 private:
  BlocPtr<PrintBloc> _bloc;
  PrintView* _view = nullptr;
};

}  // namespace app
