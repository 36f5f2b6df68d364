// The undo and redo steps of one text. A step keeps the text it removed and
// the text it inserted, so undoing it costs the size of the edit, not of the
// text; typing goes on in the newest step while it stays at its end.
//
// A template on the string a box keeps its text in, so that a step shares
// that string's storage where the string does (Qt's QString); the standard
// library's std::u16string is built into the library.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

// The one limit on what undo keeps: units of text held besides the newest
// step, older steps going first. The newest step stays whatever its size,
// so the last edit or replacement can always be undone.
constexpr std::ptrdiff_t kUndoUnits = std::ptrdiff_t{32} << 20;

template <class Text>
class UndoHistory {
 public:
  // Positions and lengths count UTF-16 units of the text.
  struct Step {
    std::ptrdiff_t position = 0;
    Text removed;
    Text inserted;
    std::ptrdiff_t caret_before = 0;
    std::ptrdiff_t anchor_before = 0;
    bool typing = false;
  };

  static constexpr std::ptrdiff_t kUnits = kUndoUnits;

  [[nodiscard]] bool can_undo() const { return !undo_.empty(); }
  [[nodiscard]] bool can_redo() const { return !redo_.empty(); }

  // A new edit: what could be redone is forgotten. Typing that inserts right
  // after the newest step, itself typed, joins it.
  void record(Step step) {
    redo_.clear();
    Step* last = undo_.empty() ? nullptr : &undo_.back();
    if (step.typing && std::size(step.removed) == 0 && last != nullptr && last->typing &&
        last->position + std::ssize(last->inserted) == step.position) {
      last->inserted += step.inserted;
      return;
    }
    undo_.push_back(std::move(step));
    trim();
  }
  // Forgets every step.
  void clear() {
    undo_.clear();
    redo_.clear();
  }

  // The step to take back, moved to the redo list; null when there is none.
  // The pointer holds until the history next changes.
  const Step* undo() {
    if (undo_.empty()) return nullptr;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return &redo_.back();
  }
  // The step to do again, moved back to the undo list; null when there is
  // none. A redone step is not typed into further.
  const Step* redo() {
    if (redo_.empty()) return nullptr;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    undo_.back().typing = false;
    return &undo_.back();
  }

 private:
  void trim() {
    // Every step but the newest counts against the limit: conversion after
    // conversion of a big text would otherwise each keep a copy alive.
    std::ptrdiff_t held = 0;
    for (std::size_t i = undo_.size() - 1; i-- > 0;) {
      held += std::ssize(undo_[i].removed) + std::ssize(undo_[i].inserted);
      if (held > kUnits) {
        undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return;
      }
    }
  }

  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

extern template class UndoHistory<std::u16string>;

}  // namespace morvane
