// The undo and redo steps of one text. A step keeps the text it removed and
// the text it inserted, so undoing it costs the size of the edit, not of the
// text; typing goes on in the newest step while it stays at its end.
#pragma once

#include <QString>
#include <vector>

namespace morvane {

class UndoHistory {
 public:
  // Positions and lengths count UTF-16 units of the text.
  struct Step {
    qsizetype position = 0;
    QString removed;
    QString inserted;
    qsizetype caret_before = 0;
    qsizetype anchor_before = 0;
    bool typing = false;
  };

  // The one limit on what undo keeps: units of text held besides the newest
  // step, older steps going first. The newest step stays whatever its size,
  // so the last edit or replacement can always be undone.
  static constexpr qsizetype kUnits = qsizetype{32} << 20;

  [[nodiscard]] bool can_undo() const { return !undo_.empty(); }
  [[nodiscard]] bool can_redo() const { return !redo_.empty(); }

  // A new edit: what could be redone is forgotten. Typing that inserts right
  // after the newest step, itself typed, joins it.
  void record(Step step);
  // Forgets every step.
  void clear();

  // The step to take back, moved to the redo list; null when there is none.
  // The pointer holds until the history next changes.
  const Step* undo();
  // The step to do again, moved back to the undo list; null when there is
  // none. A redone step is not typed into further.
  const Step* redo();

 private:
  void trim();

  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

}  // namespace morvane
