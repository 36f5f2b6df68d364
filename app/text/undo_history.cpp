#include "undo_history.h"

namespace morvane {

template class UndoHistory<std::u16string>;

}  // namespace morvane
