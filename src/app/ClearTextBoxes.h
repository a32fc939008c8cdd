#pragma once

class QWidget;

// Empties every text box of the form, single- and multi-line, enabled or not. The edit fields inside date
// pickers, spin boxes and combo boxes are not text boxes and keep their text; neither are the boxes of other
// windows parented to the form (its dialogs), which keep theirs.
void ClearTextBoxes(QWidget* form);
