#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/contact/contact_list_bloc.h"
#include "local_database/entities/contact.h"

class QLabel;
class QTimer;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class FileItemOverlay;
class FSearchBar;
class ModalRoute;

// One contact of a column: name, mobile and, for guards and misc, the address on one line. The
// pointer over it shows the copy button; a tap edits (misc) or opens the contact's files, a long
// press, a right click or the menu key removes (misc) or offers edit and remove where it was
// asked for (the pointer; the row's start for the menu key).
class FOLVAN_APP_EXPORT ContactItem : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(const localdb::Contact&, int index)> tap;
    // `at`: where it was asked for, in screen coordinates.
    std::function<void(ContactItem& item, QPoint at)> longPress;
  };

  static constexpr const char* kName = "contactItem";
  static constexpr const char* kCopyName = "contactItemCopy";
  static constexpr int kLongPressMs = 500;

  ContactItem(localdb::Contact contact, int index, std::int64_t type, Actions actions, QWidget* parent = nullptr);

  // The item shows another contact (a lazy column reuses its items): the hover flag starts over.
  void setInput(localdb::Contact contact, int index);

  const localdb::Contact& model() const { return model_; }
  int index() const { return index_; }
  std::int64_t type() const { return type_; }
  bool isHovered() const { return hover_; }
  CircleIcon* copyButton() const { return copy_; }
  bool showsAddress() const { return type_ > 16; }

  // The card's height for a column of `type`.
  static int heightFor(std::int64_t type);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setHover(bool hover);
  void refresh();

  localdb::Contact model_;
  int index_;
  std::int64_t type_;
  Actions actions_;
  bool hover_ = false;
  bool longPressed_ = false;
  QPoint pressedAt_;  // screen coordinates
  QLabel* name_ = nullptr;
  QLabel* mobile_ = nullptr;
  QLabel* address_ = nullptr;
  CircleIcon* copy_ = nullptr;
  QTimer* press_ = nullptr;
};

// A column's contacts as a lazy list: only the cards in view exist as widgets, reused as the
// list scrolls, so a column of any length costs the same few widgets. Scrolling is reported to
// the column's scroll controller.
class FOLVAN_APP_EXPORT ContactColumnList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kGap = 4;

  ContactColumnList(std::int64_t type, ContactItem::Actions actions, QWidget* parent = nullptr);

  void setContacts(const std::vector<localdb::Contact>& contacts,
                   std::shared_ptr<ContactScrollController> controller);
  const std::vector<localdb::Contact>& contacts() const { return contacts_; }
  // The cards that exist now, by position in the column.
  std::vector<ContactItem*> shownItems() const;
  // Scrolls so that the position's card is in view.
  void scrollToIndex(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void relayout();
  int rowHeight() const;

  std::int64_t type_;
  ContactItem::Actions actions_;
  std::vector<localdb::Contact> contacts_;
  std::shared_ptr<ContactScrollController> controller_;
  std::vector<ContactItem*> pool_;
};

// The phone book's screen: the search box above six role columns, each with its coloured
// header (the misc one with the add button) and its lazy list.
class FOLVAN_APP_EXPORT ContactListDesktopView : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kSearchName = "contactSearch";
  static constexpr const char* kAddName = "contactAdd";
  static const QString& title();  // "لیست مخاطبین"

  struct Column {
    std::int64_t type;
    const char* title;
    QRgb color;
  };
  static const std::array<Column, ContactListState::kColumns>& columns();

  ContactListDesktopView(repository::ApplicationRepository& repository, ContactListBloc& bloc,
                         QWidget* parent = nullptr);

  FSearchBar* searchBar() const { return search_; }
  ContactColumnList* list(int column) const { return lists_[std::size_t(column)]; }

  // What the entries do, public for tests and the pictures.
  void openFiles(const localdb::Contact& contact, std::int64_t type);
  QPointer<ModalRoute> edit(const localdb::Contact& contact, int index, std::int64_t type);
  // The entry's menu (edit, remove) at `at` (screen coordinates), the entry lifted over the
  // blurred window as a file's row is; nullptr when the entry is not on screen.
  FileItemOverlay* showMenu(ContactItem& item, QPoint at);
  QPointer<ModalRoute> confirmRemove(const localdb::Contact& contact, int index, std::int64_t type);
  QPointer<ModalRoute> create();

 private:
  void render(const ContactListState& state);

  repository::ApplicationRepository& repository_;
  ContactListBloc& bloc_;
  FSearchBar* search_ = nullptr;
  std::array<ContactColumnList*, ContactListState::kColumns> lists_{};
  bool searchBound_ = false;
};

// The page of route "contact_list": a new ContactListBloc, loaded at once, and its view. A user
// without the phone-book right gets the refusal and the page closes.
class FOLVAN_APP_EXPORT ContactListPage : public QWidget {
  Q_OBJECT

 public:
  explicit ContactListPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~ContactListPage() override;

  ContactListBloc& bloc() const { return *bloc_; }
  ContactListDesktopView* view() const { return view_; }

 private:
  void close();

  BlocPtr<ContactListBloc> bloc_;
  ContactListDesktopView* view_ = nullptr;
  bool closing_ = false;
};

}  // namespace app
