#include "undo_history.h"

#include <cstddef>
#include <utility>

namespace morvane {

void UndoHistory::record(Step step) {
  redo_.clear();
  Step* last = undo_.empty() ? nullptr : &undo_.back();
  if (step.typing && step.removed.isEmpty() && last != nullptr && last->typing &&
      last->position + last->inserted.size() == step.position) {
    last->inserted += step.inserted;
    return;
  }
  undo_.push_back(std::move(step));
  trim();
}

void UndoHistory::clear() {
  undo_.clear();
  redo_.clear();
}

const UndoHistory::Step* UndoHistory::undo() {
  if (undo_.empty()) return nullptr;
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  return &redo_.back();
}

const UndoHistory::Step* UndoHistory::redo() {
  if (redo_.empty()) return nullptr;
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  undo_.back().typing = false;
  return &undo_.back();
}

void UndoHistory::trim() {
  // Every step but the newest counts against the limit: conversion after
  // conversion of a big text would otherwise each keep a copy alive.
  qsizetype held = 0;
  for (std::size_t i = undo_.size() - 1; i-- > 0;) {
    held += undo_[i].removed.size() + undo_[i].inserted.size();
    if (held > kUnits) {
      undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return;
    }
  }
}

}  // namespace morvane
