#pragma once
// The About box "О программе": a picture and a few lines about the program.
#include <QDialog>

namespace Ui {
class TFormoprog;
}

class TFormoprog : public QDialog {
    Q_OBJECT
public:
    explicit TFormoprog(QWidget *parent = nullptr);
    ~TFormoprog() override;

private:
    Ui::TFormoprog *ui;
};
