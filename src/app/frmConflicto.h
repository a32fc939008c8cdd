#pragma once

#include "VehicleRecord.h"

#include <QDialog>
#include <QString>

class QTableWidget;

// "Cambios de otro puesto": another desk changed the vehicle the operator just wrote back. Shows both versions
// field by field, the differing fields marked, and lets the operator keep theirs or take the other desk's.
class frmConflicto : public QDialog
{
    Q_OBJECT
public:
    // who and when: the other desk's change ("luis@lote-norte", ISO time).
    frmConflicto(const VehicleRecord& mine,
                 const VehicleRecord& theirs,
                 const QString& who,
                 const QString& when,
                 QWidget* parent = nullptr);

    // Whether the operator chose "Conservar los míos" (Escape and closing take the other desk's: nothing of theirs
    // is then overwritten without a choice).
    bool keepMine() const { return m_keepMine; }
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table;
    bool m_keepMine = false;
};
