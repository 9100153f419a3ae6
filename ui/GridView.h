#pragma once

#include <QTableView>

// What the folder grid and the result grid share in their sizing: columns
// and rows of the first design's sizes, grown with a larger font and again
// whenever the font changes; rows of a fixed height that only the view sets,
// with no row captions; and no search by typing, for the tables may be very
// long.
class GridView : public QTableView {
    Q_OBJECT

protected:
    explicit GridView(QWidget* parent);

    void changeEvent(QEvent* event) override;
    void keyboardSearch(const QString& search) override;

private:
    void SizeToFont();
};
