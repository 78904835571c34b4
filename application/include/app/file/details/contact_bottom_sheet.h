#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "app/common/common_export.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

class QLabel;
class QVBoxLayout;

namespace app {

class ModalRoute;

// Who can be reached about one file: the owner (the applicant of a request), the tenant and the
// guard, one tab each, their numbers copied by a tap, the tenant's deposit, rent and move-out
// date, and the visiting hours. Without the right to see the file's address only a notice shows.
class FOLVAN_APP_EXPORT ContactBottomSheet : public QWidget {
  Q_OBJECT
 public:
  ContactBottomSheet(localdb::FileModel file, localdb::UserModel user, QWidget* parent = nullptr);

  // Opens the sheet over the window of `context`, at the first tab.
  static ModalRoute* open(QWidget* context, localdb::FileModel file, localdb::UserModel user);

  void setTab(int tab);
  int tab() const { return _tab; }
  // The tabs the bar offers (0 owner or applicant, 1 tenant, 2 guard); empty without a bar.
  QList<int> tabs() const;
  static QString tabTitle(int tab, bool request);

  bool hasRight() const { return _right; }
  QString name() const { return _name; }
  QString firstNumber() const { return _number; }
  QString deposit() const { return _deposit; }
  QString rent() const { return _rent; }
  QString dueDate() const { return _dueDate; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void readCustomer();
  void rebuild();

  localdb::FileModel _file;
  localdb::UserModel _user;
  bool _tenant = false;
  bool _guard = false;
  bool _right = false;
  bool _request = false;
  bool _visit = false;
  int _tab = 0;
  QString _name;
  QString _number;
  QString _mobile2;
  QString _phone;
  QString _phone2;
  QString _dueDate;
  QString _rent;
  QString _deposit;
  QWidget* _body = nullptr;
};

}  // namespace app
