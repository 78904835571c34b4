#pragma once

#include <QString>
#include <QWidget>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/log/state/file_log_bloc.h"

class QScrollArea;
class QTextDocument;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

// A read-only piece of the server's HTML, drawn as rich text: bold, italics, line breaks and
// paragraphs show formatted, links do nothing, and nothing is loaded (no pictures, style sheets,
// local files or network addresses: its document's resource loading answers nothing).
class FOLVAN_APP_EXPORT HtmlTextView : public QWidget {
  Q_OBJECT

 public:
  explicit HtmlTextView(const QString& html, QWidget* parent = nullptr);
  ~HtmlTextView() override;

  QTextDocument* document() const { return document_; }
  // The document's text without markup.
  QString plainText() const;
  // How many resources the document asked for (all of them refused).
  int refusedResources() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTextDocument* document_;
};

// The change history of one file as the server words it: a spinner while it is read, then the
// entries in the server's order as cards, or a box saying there is none.
class FOLVAN_APP_EXPORT FileLogView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 700;
  static const QString& waitText();   // "لطفا منتظر بمانید ..."
  static const QString& emptyText();  // "هیچ تاریخچه ای از تغییرات انجام شده بر روی این فایل در دسترس نیست!"

  explicit FileLogView(FileLogBloc& bloc, QWidget* parent = nullptr);

  static int sideMargin(int width);
  // What shows: "loading", "empty" or "entries".
  QString shown() const { return shown_; }
  QList<HtmlTextView*> entries() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const FileLogState& state);
  QWidget* buildLoading();
  QWidget* buildEmpty();
  QWidget* buildEntries(const FileLogState& state);
  void relayout();

  FileLogBloc& bloc_;
  QWidget* content_ = nullptr;
  QString shown_;
};

// The page of route "file_log": a new FileLogBloc, loaded at once with the route's query.
class FOLVAN_APP_EXPORT FileLogPage : public QWidget {
  Q_OBJECT

 public:
  static const QString& title();  // "تاریخچه فایل"

  FileLogPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~FileLogPage() override;

  FileLogBloc& bloc() const { return *bloc_; }
  FileLogView* view() const { return view_; }

 private:
  BlocPtr<FileLogBloc> bloc_;
  FileLogView* view_ = nullptr;
};

}  // namespace app
