#pragma once
// Archive reception window: progress of a download ("Принято", "Помехи") and
// the status line. Stays on top, centred on the screen; no code of its own.
#include <QDialog>

namespace Ui {
class TFparh;
}

class TFparh : public QDialog {
    Q_OBJECT
public:
    explicit TFparh(QWidget *parent = nullptr);
    ~TFparh() override;

    void setStatusText(const QString &text);
    QString statusText() const;
    // "Принято" in per cent, "Помехи" the error count (the bar ends at 100).
    void setGauges(int percent, int errors);
    int receivedGauge() const;
    int errorGauge() const;

private:
    Ui::TFparh *ui;
};
