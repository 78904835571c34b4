/*
 * Holds one shared hook each for file cards and media viewing, created on first call.
 */
#include "app/common/chat/chat_note_actions.h"

namespace app {

ChatPageHooks::FileCard& ChatPageHooks::fileCard() {
  static FileCard hook;
  return hook;
}

ChatPageHooks::MediaViewer& ChatPageHooks::mediaViewer() {
  static MediaViewer hook;
  return hook;
}

}  // namespace app
