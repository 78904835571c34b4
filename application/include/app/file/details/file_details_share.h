#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}
namespace localdb {
struct File;
}

namespace app {

struct FileDetailsState;

// The details page's share menu (text, pictures, download of the pictures) and its
// advertisement menu (public and private links), for the file the pager rests on.
struct FOLVAN_APP_EXPORT FileDetailsShare {
  static void showShareDialog(QWidget* context, const FileDetailsState& state,
                              repository::ApplicationRepository& repository);
  static void showAdvertisementDialog(QWidget* context, const FileDetailsState& state,
                                      repository::ApplicationRepository& repository);

  // The share menu's rows: the text always, the pictures and their download with documents.
  static QList<MenuModel> shareItems(const localdb::File& file);
  static QList<MenuModel> advertisementItems(const QString& siteBase);

  struct Picture {
    QString path;
    QString type;  // "image/" and the extension
    bool operator==(const Picture&) const = default;
  };
  // Copies the cached pictures among the documents (".jpg", ".jpeg" or ".png" exactly) into
  // `folder` as <md5>.<ext>, keeping a copy already there; pictures without a cached copy are
  // skipped.
  static std::vector<Picture> copyPictures(const std::vector<std::string>& documents, const QString& folder);

  // Opens a folder the program made, in the file manager; replaceable for tests.
  static std::function<void(const QString& folder)>& openFolder();
  // <documents>/folvan and <downloads>/Folvan; replaceable for tests.
  static std::function<QString()>& shareFolder();
  static std::function<QString()>& downloadFolder();
};

}  // namespace app
