#pragma once

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"
#include "app/file/list/state/file_list_bloc.h"

// The match filter page and the filter editor hand filters back through the page-result slot.
Q_DECLARE_METATYPE(std::vector<localdb::FilterModel>)

class QAbstractButton;
class QLabel;
class QUrl;

namespace localdb {
struct FormToggle;
}
namespace platform {
struct Deployment;
}
namespace repository {
class ApplicationRepository;
}

namespace app {

class FActionBar;
class FileListActionBar;
class FileListBody;
class FScaffold;
class FTabView;

// The page of route "file_list", behind every list of files: a binder's, filter and search
// results, the channel, a file's counterparts, pins, drafts and rent due. It owns the page's
// state holder and draws each of its states: the title bar with the page's action, the list body
// (cards or table rows), and around it by page kind the property tabs (filtered and channel
// pages), the channel bar, the filter chips and buttons (search results) or the match tabs; over
// it the empty-list picture and the to-top control. Back steps out of the page's modes first.
class FOLVAN_APP_EXPORT FileListView : public QWidget {
  Q_OBJECT

 public:
  FileListView(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~FileListView() override;

  FileListBloc& bloc() const { return *bloc_; }
  FileListBody* body() const { return body_; }
  FActionBar* actionBar() const { return actionBar_; }
  // The tools above a binder's files, or nullptr on other pages.
  FileListActionBar* tools() const { return tools_; }
  // The trade selector beside the action icon of a filtered page, or nullptr.
  QWidget* tradeSelector() const { return tradeSelector_; }
  QWidget* tabBar() const { return tabBar_; }
  QWidget* chips() const { return chips_; }
  QWidget* searchButtons() const { return searchButtons_; }
  QWidget* channelBar() const { return channelBar_; }
  FTabView* matchTabs() const { return matchTabs_; }
  QLabel* emptyPicture() const { return empty_; }
  QLabel* emptyWords() const { return emptyText_; }
  QAbstractButton* toTopButton() const { return toTop_; }
  int matchTab() const { return matchTab_; }

  // The back action: while the page is in a mode (search, selection, pins, bin) it leaves that
  // mode (the first that applies) and stays; true then.
  bool refuseBack();
  // The title bar's action of the page kind: label mode, match filters or the trade menu.
  void runAction();
  // The picture shown while the list is empty; a local file path.
  static QString emptyPicturePath(const FileListState& state);
  // What an empty list says under its picture.
  static QString emptyText(const FileListState& state);
  // The trade menu of a page kind: its entries and the trade type each one selects.
  struct TradeMenu {
    QList<MenuModel> entries;
    std::vector<std::int64_t> trades;
  };
  static TradeMenu tradeMenu(FileListPageType pageType, const std::vector<localdb::FormToggle>& tradeToggles);
  // The selector's text: the trade's name, "همه" for all trades.
  static QString tradeText(std::optional<std::int64_t> tradeType);
  // Whether the web panel's address may be opened: http(s) on the server's or the site's host.
  static bool webPanelAllowed(const QUrl& address, const platform::Deployment& deployment);
  // The cog of the channel bar: the web panel, signed in, in the browser.
  OwnedTask<> openWebPanel();
  // The pencil of the channel bar: the channel settings; the page closes when they ask.
  void openChannelSettings();
  // "مرتب سازی" of the search results: the sort dialog, whose choice sorts the list.
  void selectSort();
  // "تغییر فیلترها" of the search results: hands the filters back to the filter editor.
  void changeFilters();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const FileListState& state);
  void build(const FileListState& state);
  void updateActionBar(const FileListState& state);
  void updateTabs(const FileListState& state);
  void updateChips(const FileListState& state);
  void updateChannelBar(const FileListState& state);
  void placeOverlays();
  void leave(int pages = 1);
  QWidget* makeTabBar();
  QWidget* makeSearchButtons();
  QWidget* makeChannelBar();
  // The channel's picture and title on the bar, as the cached channel has them.
  void showChannel();

  repository::ApplicationRepository& repository_;
  BlocPtr<FileListBloc> bloc_;
  FScaffold* scaffold_ = nullptr;
  QWidget* barHolder_ = nullptr;
  FActionBar* actionBar_ = nullptr;
  FileListActionBar* tools_ = nullptr;
  QWidget* tradeSelector_ = nullptr;
  QWidget* content_ = nullptr;
  FileListBody* body_ = nullptr;
  QWidget* tabBar_ = nullptr;
  QWidget* tabRow_ = nullptr;
  QWidget* chips_ = nullptr;
  QWidget* chipRow_ = nullptr;
  QWidget* searchButtons_ = nullptr;
  QWidget* channelBar_ = nullptr;
  FTabView* matchTabs_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QString emptyShown_;
  QAbstractButton* toTop_ = nullptr;
  bool built_ = false;
  int matchTab_ = 0;
  QList<int> matchCounts_;
  // What the title bar was built for: it is made again when one of these changes.
  QString barKey_;
  QString chipsKey_;
  QString tabsKey_;
};

}  // namespace app
