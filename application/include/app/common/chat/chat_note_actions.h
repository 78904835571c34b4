#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "app/common/chat/chat_message.h"
#include "app/common/common_export.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

// What a bubble sends to the notes of a file it stands in (reply, edit, delete): the page that
// shows the notes gives the chat view its own; a channel conversation gives none. The kit knows
// no page, only this.
class FOLVAN_APP_EXPORT ChatNoteActions : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual void prepareReply(const ChatMessage& message) = 0;
  virtual void prepareEdit(const ChatMessage& message) = 0;
  virtual void remove(const std::string& serverId) = 0;
};

// What the chat kit shows of the pages above it without knowing them: the card of the file a
// "#<code>#" tag names, and the media viewer a picture or video opens. The features that own
// them fill these in as the library loads; empty, a tag stays text and nothing opens.
struct FOLVAN_APP_EXPORT ChatPageHooks {
  using FileCard = std::function<QWidget*(repository::ApplicationRepository& repository, const std::string& code,
                                          QWidget* parent)>;
  using MediaViewer = std::function<QWidget*(QWidget* from, const QStringList& urls, int index)>;
  static FileCard& fileCard();
  static MediaViewer& mediaViewer();
};

}  // namespace app
