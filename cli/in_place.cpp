// What both platforms' ReplacementFile share: how a failure is told.
#include "in_place.h"

namespace morvane {

Failure ReplacementFile::while_doing(const char* what, Failure cause) {
  cause.text = std::string(what) + ": " + cause.text;
  return cause;
}

Failure ReplacementFile::abandon(const char* what) {
  const Failure cause = while_doing(what, last_system_failure());
  discard();
  return cause;
}

}  // namespace morvane
