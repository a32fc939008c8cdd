#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

// A gallery photo at the size buyers see it, with arrows (buttons and the arrow keys) to the previous and next one.
class frmFotoGrande : public QDialog
{
    Q_OBJECT
public:
    // paths: the web pictures in gallery order; shown: the one to show first.
    frmFotoGrande(QStringList paths, int shown, QWidget* parent = nullptr);
    ~frmFotoGrande() override;

    int shown() const { return m_shown; }
    void showPhoto(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QStringList m_paths;
    int m_shown = 0;
    QPixmap* m_picture;
    QLabel* lblFoto;
    QLabel* lblPosicion;
    QPushButton* cmdAnterior;
    QPushButton* cmdSiguiente;
};
