#pragma once

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/file/create/file_sections.h"
#include "app/navigation/owned_task.h"

class QLabel;

namespace app {

class UploadController;
class UploadImageView;

// The file's pictures, videos, audio and documents in four grids below the editor's form. It
// uploads the items not yet on the server one after another while the editor is loading, and
// clears the loading once none is waiting or in flight, so that saving is possible again. A
// failed upload is tried again three times, 1, 2 and 4 s apart; then its tile stays failed
// with its retry control and the others go on.
class FOLVAN_APP_EXPORT FileMediaView : public FileSectionCard {
  Q_OBJECT
 public:
  explicit FileMediaView(FileBloc& bloc, QWidget* parent = nullptr);
  ~FileMediaView() override;

  void applyState(const FileState& state, int margin, int screenWidth) override;

  // The kinds in their order on the card.
  static constexpr std::array<MediaType, 4> kinds{MediaType::image, MediaType::video, MediaType::audio,
                                                  MediaType::document};
  static QString titleOf(MediaType kind);
  // A grid's height: 4 tiles a row, a quarter of the content width each, with the name line
  // under audio and documents.
  static int gridHeight(MediaType kind, int count, int screenWidth, int margin);

  const std::vector<std::shared_ptr<MediaModel>>& items(MediaType kind) const;
  UploadImageView* tileOf(const MediaModel* item) const;
  QWidget* grid(MediaType kind) const;
  // The name under an audio or document tile; empty when there is none.
  QString nameUnder(const MediaModel* item) const;
  // Items given up after their retries (until the user retries them).
  bool gaveUp(const MediaModel* item) const { return _gaveUp.count(item) != 0; }

  // Whether a pass of uploads runs (it starts with every new state and ends once nothing waits).
  bool passRunning() const { return _running; }

  // Whether some item of the list is waiting or in flight (a given-up one does not count).
  bool hasPending(const MediaList& media) const;
  // The items that are not on the server.
  static int failedCount(const MediaList& media);

  // What a click or right click on a tile does: `at` in global coordinates.
  void tapTile(const MediaModel* item, const QPoint& at);
  // Removes an item as its tile's cross or the menu's "حذف" does.
  void remove(const std::shared_ptr<MediaModel>& item);

  // The menu of a picture (with "کاور" when `cover` is given) or of another medium at `at`
  // (global coordinates); "حذف" asks before it runs `remove`. The details' pictures use it too.
  static void showItemMenu(QWidget* parent, const QPoint& at, bool image, std::function<void()> cover,
                           std::function<void()> remove);

  // The first retry waits this long, the next two twice and four times as long.
  static int retryDelayMs;

  // The display name: the item's name, else the last segment of its address or path.
  static std::optional<QString> displayName(const MediaModel& item);
  // The name an upload must not lose: the item's name, else the last segment of its path.
  static std::optional<QString> preservedName(const MediaModel& item);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Kind {
    std::vector<std::shared_ptr<MediaModel>> items;
    QLabel* title = nullptr;
    QWidget* grid = nullptr;
  };
  struct Tile {
    UploadController* controller = nullptr;
    UploadImageView* view = nullptr;
    QLabel* name = nullptr;
  };

  Kind& kindOf(MediaType type);
  const Kind& kindOf(MediaType type) const;
  void refresh();
  void layoutGrids();
  Tile& tileFor(const std::shared_ptr<MediaModel>& item);
  void dropTile(const MediaModel* item);
  OwnedTask<> startUploading();
  // Uploads one item with its retries; the address, or none.
  OwnedTask<std::optional<QString>> uploadWithRetries(std::shared_ptr<MediaModel> item);
  void retried(const std::shared_ptr<MediaModel>& item, const std::optional<QString>& address);
  void showMenu(const std::shared_ptr<MediaModel>& item, const QPoint& at, bool withCover);
  std::shared_ptr<MediaModel> shared(const MediaModel* item) const;

  std::array<Kind, 4> _kinds;
  std::map<const MediaModel*, Tile> _tiles;
  std::set<const MediaModel*> _gaveUp;
  std::shared_ptr<MediaList> _media;
  std::optional<std::string> _cover;
  int _margin = 0;
  int _screenWidth = 0;
  bool _running = false;
};

}  // namespace app
