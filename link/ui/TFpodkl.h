#pragma once
// Connection dialog: port, line speed and device type; type detection (0x30)
// and reading the instrument's configuration (0x10).
#include <QDialog>

struct AppContext;
class LinkView;

namespace Ui {
class TFpodkl;
}

class TFpodkl : public QDialog {
    Q_OBJECT
public:
    explicit TFpodkl(AppContext &ctx, QWidget *parent = nullptr);
    ~TFpodkl() override;

    void setStatusText(const QString &text);
    QString statusText() const;

    // Handlers. The two lists' handlers are connected to `activated`, so setting
    // an item index by code fires nothing; the spin box fires on a changed value.
    void FormCreate();
    void SpinEdit1Change();
    void ComboBox1Change();
    void ComboBox2Change();
    void BitBtn1Click();
    void BitBtn2Click();

    // What TForm1::N4Click sets before showing the dialog.
    void setTypeIndex(int index);     // ComboBox2, CurrentType - 1
    void setPortNumber(int number);   // SpinEdit1, fires SpinEdit1Change when it differs
    void setBaudIndex(int index);     // ComboBox1

    // The link view whose nastr() lays the main panel out after a type change;
    // without one, the main panel's own nastr().
    void setLinkView(LinkView *view) { linkView = view; }

    Ui::TFpodkl *ui;

private:
    AppContext &ctx;
    LinkView *linkView = nullptr;
};
