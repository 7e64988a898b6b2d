#pragma once
// Connection dialog: port, line speed and device type; type detection (0x30)
// and reading the instrument's configuration (0x10).
#include <QDialog>

struct Instrument;
struct LinkState;
struct Settings;
class Prompts;
class SerialPort;

namespace Ui {
class TFpodkl;
}

class TFpodkl : public QDialog {
    Q_OBJECT
public:
    TFpodkl(Instrument &inst, Settings &settings, LinkState &link, SerialPort &port, Prompts &prompts,
            QWidget *parent = nullptr);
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

    // "Подключение" of the main panel: the current type, port and speed put
    // into the controls, then the dialog shown.
    void openFromPanel();
    void setTypeIndex(int index);     // ComboBox2, CurrentType - 1
    void setPortNumber(int number);   // SpinEdit1, fires SpinEdit1Change when it differs
    void setBaudIndex(int index);     // ComboBox1

signals:
    // A type was picked in the list: the channel set is rebuilt from it and
    // the main panel must be laid out again.
    void typeChosen();

private:
    Ui::TFpodkl *ui;
    Instrument &inst;
    Settings &settings;
    LinkState &link;
    SerialPort &port;
    Prompts &prompts;
};
