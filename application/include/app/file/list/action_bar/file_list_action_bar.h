#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "app/file/list/state/file_list_state.h"

class QHBoxLayout;
class QPropertyAnimation;
class QTimer;

namespace localdb {
struct User;
}
namespace repository {
class ApplicationRepository;
}

namespace app {

class BadgedView;
class ColorCircle;
class FInputView2;
class FileListBloc;
class FileListSelectionBar;

// The strip above a binder's files: its tools (search, pins, private files, the recycle bin,
// filters and sort), the search field with its history, the row of label colours in label mode,
// and the selection bar while files are selected. It holds no state of its own: it shows the
// list's state and sends the list's events. Of its four layers one at most is in view; the
// others wait 200 below the strip, and a change slides them over `duration`.
class FOLVAN_APP_EXPORT FileListActionBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 60;
  static constexpr int kHiddenDrop = 200;
  // How long after the label layer left the view its circles go.
  static constexpr int kCirclesGoneMs = 300;

  enum class Layer { label = 0, icons = 1, search = 2, multiSelect = 3 };

  FileListActionBar(FileListBloc& bloc, repository::ApplicationRepository& repository, int durationMs = 400,
                    QWidget* parent = nullptr);

  void setState(const FileListState& state);

  // The layer a state shows; none when search and label mode were both on.
  static std::optional<Layer> layerInView(const FileListState& state);

  // One tool of the icons layer: its key, its glyph, and whether it is drawn in red (its mode
  // is on).
  struct Tool {
    QString key;
    QString glyph;
    bool red = false;
    bool operator==(const Tool&) const = default;
  };
  // The tools a state offers, in order from the start of the row: search, pin, filter, sort,
  // then the private files when the agency has agents and the recycle bin for manager level.
  static std::vector<Tool> tools(const FileListState& state);
  // The entries of the manager's private-files selector for these agents.
  static QStringList privateSelectorEntries(const std::vector<localdb::User>& agents);
  // The filter editor's open model (JSON text) for the list: its types when set, its filters
  // each marked default, the trade fixed, the results shown by the editor itself.
  static QString filterQuery(const FileListState& state);

  QWidget* layer(Layer layer) const { return layers_[int(layer)]; }
  bool layerShown(Layer layer) const;
  FInputView2* searchField() const { return searchField_; }
  FileListSelectionBar* selectionBar() const { return selectionBar_; }
  QWidget* tool(const QString& key) const;
  BadgedView* binBadge() const { return binBadge_; }
  ColorCircle* labelCircle(int label) const;
  bool circlesShown() const;

  // The tools' taps.
  void startSearch();
  void changePin();
  void selectFilters();
  void selectSort();
  void changeIsPrivate();
  void selectorPrivateFile();
  void changeBin();
  // The search layer: submit the field, the history, close the search.
  void search();
  void showHistory();
  void cancelSearch();

  static constexpr const char* toolPrefix = "fileListTool_";
  static constexpr const char* searchFieldName = "fileListSearchField";
  static constexpr const char* historyName = "fileListSearchHistory";
  static constexpr const char* cancelSearchName = "fileListSearchClose";

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* makeLabelLayer();
  QWidget* makeSearchLayer();
  void updateTools(const FileListState& state);
  void updateLabels(const FileListState& state);
  void place(bool animate);

  QPointer<FileListBloc> bloc_;
  repository::ApplicationRepository& repository_;
  int duration_;
  std::optional<FileListState> state_;
  std::array<QWidget*, 4> layers_{};
  std::array<QPropertyAnimation*, 4> slides_{};
  std::optional<Layer> shown_;
  QWidget* toolRow_ = nullptr;
  QHBoxLayout* toolLayout_ = nullptr;
  std::vector<Tool> tools_;
  BadgedView* binBadge_ = nullptr;
  QWidget* circles_ = nullptr;
  QTimer* circlesGone_ = nullptr;
  std::array<ColorCircle*, 6> circle_{};
  FInputView2* searchField_ = nullptr;
  std::shared_ptr<TextController> searchController_;
  FileListSelectionBar* selectionBar_ = nullptr;
};

}  // namespace app
