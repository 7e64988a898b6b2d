#pragma once
// Archive parameters and instrument clock: the clock display, "Коррекция",
// the archive period with "Передача", and "Clear" (archive deletion). The
// handlers only place requests; the link engine sends them.
#include <QDialog>

namespace Ui {
class TFnarh;
}
struct Instrument;
struct LinkState;
class Prompts;

class TFnarh : public QDialog {
    Q_OBJECT
public:
    TFnarh(LinkState &link, Instrument &inst, Prompts &prompts, QWidget *parent = nullptr);
    ~TFnarh() override;

    void setStatusText(const QString &text);
    QString statusText() const;
    // Edit1: the instrument's clock as the last 0x90 reply gave it.
    void setClockText(const QString &text);

    // "Передача" stays disabled until a built-in model's configuration is read.
    void FormCreate();
    // A built-in model's configuration was read: its archive period (minutes)
    // in the period field, and "Передача" enabled from now on.
    void takeArchivePeriod(int minutes);

    // "Настройка архива" of the graph window: with the link up, the
    // configuration block is read and the dialog shown; without it a box says
    // "Соединение не установлено".
    void openFromGraph();
    // "Коррекция": the clock set from the computer's, without a check of the link.
    void BitBtn1Click();
    // "Передача": the block written back with the period; a refusal says why
    // on the status line.
    void BitBtn2Click();
    // "Clear": the archive deleted after the warning box.
    void BitBtn3Click();

private:
    void showLinkDown();

    LinkState &link;
    Instrument &inst;
    Prompts &prompts;
    Ui::TFnarh *ui;
};
