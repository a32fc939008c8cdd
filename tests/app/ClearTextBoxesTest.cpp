/*
 * Tests that ClearTextBoxes empties a form's line edits and plain text edits, disabled and nested
 * ones included, and leaves date boxes, combo boxes and the contents of the form's dialogs alone.
 */
#include "ClearTextBoxes.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(ClearTextBoxesTest, EmptiesTheFormsOwnTextBoxesOnly)
{
    QWidget form;
    auto* line = new QLineEdit("a", &form);
    auto* disabled = new QLineEdit("b", &form);
    disabled->setEnabled(false);
    auto* multi = new QPlainTextEdit("c\nd", &form);
    // A date edit and an editable combo box each contain a QLineEdit of their own. A search for
    // all line edits below the form would find those too and wipe the date and the make, so they
    // have to be told apart.
    auto* date = new QDateEdit(QDate(2003, 1, 14), &form);
    auto* combo = new QComboBox(&form);
    combo->setEditable(true);
    combo->setEditText("Mazda");
    auto* nested = new QLineEdit("e", new QWidget(&form));
    // A dialog of the form is a window of its own: its server, user and folder boxes are not the form's.
    auto* dialog = new QDialog(&form);
    auto* dialogLine = new QLineEdit("ftp.example.com", dialog);
    auto* dialogMulti = new QPlainTextEdit("log", new QWidget(dialog));

    ClearTextBoxes(&form);
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(disabled->text(), "");
    EXPECT_EQ(multi->toPlainText(), "");
    EXPECT_EQ(nested->text(), "");
    EXPECT_EQ(dialogLine->text(), "ftp.example.com");
    EXPECT_EQ(dialogMulti->toPlainText(), "log");
    EXPECT_EQ(date->date(), QDate(2003, 1, 14));
    EXPECT_EQ(combo->currentText(), "Mazda");
}

} // namespace
