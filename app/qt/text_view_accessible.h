// What assistive technology sees of a TextView: editable text that it can
// read by characters, words, lines and paragraphs, select in and edit; and
// the changes of text and caret it is told about.
#pragma once

#include <QString>
#include <QtGlobal>

namespace morvane {

class TextView;

// Makes assistive tools see every TextView through the interface below; once
// per program is enough, more are harmless.
void install_text_view_accessible();

// Tells assistive tools, when any listen, that [position, position +
// removed.size()) of the view's text became `inserted`.
void announce_text_change(TextView& view, qsizetype position, const QString& removed,
                          const QString& inserted);
// Tells them where the view's caret and selection are now.
void announce_caret(TextView& view);

}  // namespace morvane
