#pragma once
// The About box "О программе": a picture and a few lines about the program.
#include <QDialog>

struct AppContext;

namespace Ui {
class TFormoprog;
}

class TFormoprog : public QDialog {
    Q_OBJECT
public:
    explicit TFormoprog(AppContext &ctx, QWidget *parent = nullptr);
    ~TFormoprog() override;

    Ui::TFormoprog *ui;

private:
    AppContext &ctx;
};
