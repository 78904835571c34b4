#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/shelves/shelves_bloc.h"

class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ColorCircle;
class FActionBar;
class FButton;
class FInputView;
class FScaffold;
class FSearchBar;

// The shelf colours side by side, always left to right, the chosen one in the middle at full
// size and its neighbours smaller; dragging, the wheel or a click on a side page moves to
// another colour, and `pageChanged` tells which page stands in the middle. Dots below show
// where the chosen colour is among them.
class FOLVAN_APP_EXPORT ShelvesCarousel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPages = 14;
  static constexpr int kPageWidth = 400;
  static constexpr int kResizeMs = 250;
  static constexpr int kDotsMs = 150;

  explicit ShelvesCarousel(QWidget* parent = nullptr);

  // The chosen colour (pages take their sizes from it) and the sign shown on every page.
  void setChosen(int color, int bannerColor);
  // Scrolls to a page; animated unless `jump`.
  void scrollToPage(int page, bool jump = false);
  int currentPage() const;
  // How large page i is drawn now (1 for the chosen colour, 0.85, 0.75 and 0.65 farther off).
  double factorOf(int page) const;
  // The size factor of a page at this distance from the chosen one.
  static double sizeFactor(int page, int chosen);
  // Where page i is drawn now.
  QRectF pageRect(int page) const;

 signals:
  void pageChanged(int page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void setOffset(double offset);
  QRectF pagesArea() const;
  int screenHeight() const;

  double offset_ = 0;  // in pages; the page at the middle is its rounded value
  int middle_ = 0;
  int chosen_ = 0;
  int banner_ = 1;
  std::vector<double> factors_ = std::vector<double>(kPages, 0.65);
  std::vector<double> from_ = std::vector<double>(kPages, 0.65);
  double dotsProgress_ = 1;
  int dotFrom_ = 0;
  QVariantAnimation* resize_;
  QVariantAnimation* scroll_;
  QVariantAnimation* dots_;
  bool pressed_ = false;
  bool dragged_ = false;
  QPointF pressAt_;
  double pressOffset_ = 0;
};

// The page of route "shelves": a shelf's name, the colour of its sign and of its body, and, for
// a new shelf of a user who has agents, a second page of the agents who may see it. Saved, it
// closes its window or leaves its router.
class FOLVAN_APP_EXPORT ShelvesPage : public QWidget {
  Q_OBJECT

 public:
  static const QString kTitle;
  static const QString kEditTitle;
  static const QString kFirstShelvesNeeded;
  static constexpr int kContentWidth = 700;
  static constexpr int kPageChangeMs = 200;

  ShelvesPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~ShelvesPage() override;

  ShelvesBloc& bloc() const { return *bloc_; }
  // The side margin for a page this wide: the content stands in a centred column 700 wide.
  static int sideMargin(int width);
  int sideMargin() const { return sideMargin(width()); }

  // Which of the two pages shows (0 without the agent page).
  int pageIndex() const { return page_; }
  // The title bar's back action, and the back key's: true when the page handled it itself.
  void back();
  bool systemBack();

  FActionBar* actionBar() const { return bar_; }
  FButton* mainButton() const { return button_; }
  FInputView* nameField() const { return name_; }
  ShelvesCarousel* carousel() const { return carousel_; }
  const std::vector<ColorCircle*>& bannerCircles() const { return circles_; }
  FSearchBar* searchBar() const { return search_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const ShelvesState& state);
  void build(const ShelvesState& state);
  QWidget* buildShelfPage(const ShelvesState& state);
  QWidget* buildAgentPage();
  void renderAgents(const ShelvesState& state);
  void renderButton(const ShelvesState& state);
  void press();
  void changePage(int page);
  void leave();
  void relayout();

  BlocPtr<ShelvesBloc> bloc_;
  FScaffold* scaffold_ = nullptr;
  QWidget* frame_ = nullptr;
  FActionBar* bar_ = nullptr;
  QWidget* pages_ = nullptr;  // the strip of one or two pages
  QWidget* shelfPage_ = nullptr;
  QWidget* agentPage_ = nullptr;
  FButton* button_ = nullptr;
  FInputView* name_ = nullptr;
  ShelvesCarousel* carousel_ = nullptr;
  std::vector<ColorCircle*> circles_;
  QWidget* circleRow_ = nullptr;
  FSearchBar* search_ = nullptr;
  QWidget* agentList_ = nullptr;
  QWidget* agentCard_ = nullptr;
  QVariantAnimation* slide_ = nullptr;
  double slideAt_ = 0;
  int page_ = 0;
  bool swiping_ = false;
  QPointF swipeFrom_;
  bool built_ = false;
  bool left_ = false;
};

}  // namespace app
