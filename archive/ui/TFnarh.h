#pragma once
// Archive parameters and instrument clock: the clock display, "Коррекция",
// the archive period with "Передача", and "Clear" (archive deletion).
#include <QDialog>

namespace Ui {
class TFnarh;
}

class TFnarh : public QDialog {
    Q_OBJECT
public:
    explicit TFnarh(QWidget *parent = nullptr);
    ~TFnarh() override;

    void setStatusText(const QString &text);
    QString statusText() const;

    // "Передача" stays disabled until a built-in model's configuration is read.
    void FormCreate();
    // A built-in model's configuration was read: its archive period (minutes)
    // in the period field, and "Передача" enabled from now on.
    void takeArchivePeriod(int minutes);

private:
    Ui::TFnarh *ui;
};
