#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <vector>

class CatalogSession;
class InventoryModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;

// The "Inventario" window: every record of the open catalog in a sortable list, narrowed by typed words, brand
// and sold state, with a count of what is shown. Choosing a row (double click, Enter) asks the main window to
// show that record; the list follows every change to the document and keeps the shown record selected.
// Remembers its place, size, the column widths the operator set and the sort column in the program's settings file.
class frmInventario : public QWidget
{
    Q_OBJECT
public:
    // settingsFile: the INI file that remembers the window (PictureFolderMemory::defaultSettingsFile()).
    frmInventario(CatalogSession& session, const QLocale& locale, QString settingsFile, QWidget* parent = nullptr);
    ~frmInventario() override;

    // Selects the record's row and scrolls to it, when the filter lists it.
    void selectRecord(int record);
    // Puts the cursor in the filter line with its text selected.
    void focusFilter();

    InventoryModel& model() { return *m_model; }
    // Whether the window opens where the operator left it in an earlier run.
    bool placeRemembered() const { return m_placeRemembered; }

Q_SIGNALS:
    // The operator chose the row of this record.
    void recordChosen(int record);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refillBrands();
    void applySoldChoice();
    void updateCount();
    void chooseRow(int row);
    // After the rows changed: the shown record when listed, else the first row, becomes the current row.
    void reselect();
    void restoreSettings();
    // Columns whose width the operator has not set become as wide as what they show.
    void fitColumns();
    void saveSettings() const;

    CatalogSession& m_session;
    QString m_settingsFile;
    InventoryModel* m_model = nullptr;
    QLineEdit* m_filter = nullptr;
    QComboBox* m_brand = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_available = nullptr;
    QRadioButton* m_sold = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_count = nullptr;
    // Columns the operator sized, now or in an earlier run: their widths are remembered, the others fitted.
    std::vector<bool> m_setByHand;
    bool m_fitting = false;
    bool m_placeRemembered = false;
};
