#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "app/file/list/state/file_list_state.h"

class QHBoxLayout;
class QLabel;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class FileListBloc;

// The bar a binder's list shows in place of its tools while files are selected: the actions
// on all selected files at once, how many are selected, and the way out of the selection.
// Actions that change or remove files are confirmed first; each goes to the state holder as
// one batch event, with the server ids of the files selected when it is sent.
class FOLVAN_APP_EXPORT FileListSelectionBar : public QWidget {
  Q_OBJECT

 public:
  FileListSelectionBar(FileListBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);

  void setState(const FileListState& state);

  // One action button: its key, its glyph, and whether it may be pressed now.
  struct Button {
    QString key;
    QString glyph;
    bool enabled = false;
    bool operator==(const Button&) const = default;
  };
  // The buttons of a state, in order. An action is offered only while files are selected and
  // every one of them passes its own check: removal, restore and deletion for ever the user's
  // right to delete that file, archiving the right to archive it, sending and assigning the
  // manager level; emptying the bin needs the right to delete files.
  static std::vector<Button> buttons(const FileListState& state);

  // The server ids of the selected files, in list order (empty for a file without one).
  static std::vector<std::string> selectedIds(const FileListState& state);
  // The pin action's value: pin them all unless every selected file is pinned by the user.
  static bool pinValue(const FileListState& state);

  // A button's tap.
  void onClicked(const QString& key);
  void cancelMultiSelect();

  CircleIcon* button(const QString& key) const;
  QLabel* countLabel() const { return count_; }

  static constexpr const char* buttonPrefix = "fileListBatch_";
  static constexpr const char* closeName = "fileListBatchClose";

 private:
  void binConfirm(bool toBin);
  void pinFiles();
  void archiveConfirm();
  void dieConfirm();
  void emptyRecycleBin();
  void sendFiles();
  void assignFilesTo();

  QPointer<FileListBloc> bloc_;
  repository::ApplicationRepository& repository_;
  QWidget* buttonRow_ = nullptr;
  QHBoxLayout* buttonLayout_ = nullptr;
  QLabel* count_ = nullptr;
  std::vector<Button> shown_;
};

}  // namespace app
