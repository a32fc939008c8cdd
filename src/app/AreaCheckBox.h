#pragma once

#include <QCheckBox>

// A check box that toggles on a click anywhere in its area, not only on its small square: without a caption the
// square is all the platform's check box would answer to.
class AreaCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override;
};
