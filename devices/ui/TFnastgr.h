#pragma once
// TFnastgr, the channel display settings: name, alarm thresholds and graph
// axis range and step of each shown channel, in a grid.
#include <QDialog>

struct Instrument;
namespace Ui {
class TFnastgr;
}

class TFnastgr : public QDialog {
    Q_OBJECT
public:
    explicit TFnastgr(Instrument &inst, QWidget *parent = nullptr);
    ~TFnastgr() override;

    // "Настройка" of the main panel (TForm1::N2Click): fills the grid from
    // the channel set, sizes the dialog and shows it (modeless).
    void fillAndShow();
    void fill();
    // "OK": stores the grid row by row; stops at the first cell that is not
    // a number, with that cell current. Returns true when all was stored.
    bool BitBtn1Click();

    QString cellText(int row, int col) const;

signals:
    // The grid was stored: the graph's axes and curves follow the new ranges.
    void stored();

private:
    void applyOuterHeight();
    void setCell(int row, int col, const QString &text, bool fixed = false);
    Ui::TFnastgr *ui;
    Instrument &inst;
};
