#pragma once
// Report's main window: the meeting chosen by number or date, the list of its
// registrations and votes, the agenda-item editor and the printing of
// protocols. The decisions live in TProtocolList; this form wires controls.
#include "tools/report/protocol_list.h"

#include <QMainWindow>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace rudivi::report_tool {

class TformMain : public QMainWindow {
    Q_OBJECT
public:
    TformMain(TVotingQueries& queries, TProtocolList& list, QWidget* parent = nullptr);

    // "Выбор".
    void ChooseClick();
    // "?": the meetings of the year, then "Выбор".
    void YearClick();
    void WriteClick();
    // "Печать" released with the left button; Ctrl and Alt as held.
    void PrintClick(bool ctrlAndAlt);

    QRadioButton* ByNumber() const { return FByNumber; }
    QRadioButton* ByDate() const { return FByDate; }
    QSpinBox* SpinEdit1() const { return FSpinEdit1; }
    QSpinBox* SpinEdit2() const { return FSpinEdit2; }
    QSpinBox* SpinEdit3() const { return FSpinEdit3; }
    QDateEdit* DatePicker() const { return FDatePicker; }
    QPlainTextEdit* Memo1() const { return FMemo1; }
    QLabel* Text1() const { return FText1; }
    QPushButton* WriteButton() const { return FWrite; }
    QPushButton* PrintButton() const { return FPrint; }
    QPushButton* PriorButton() const { return FPrior; }
    QPushButton* NextButton() const { return FNext; }
    QPushButton* LastButton() const { return FLast; }
    QTableView* DBGrid1() const { return FGrid; }
    QLabel* Panel(int index) const { return FPanels[index]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void EnablePanels();
    void FillGrid();
    void ShowView();
    void GridSelectionChanged();
    void GridCurrentChanged(int row);
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);

    TVotingQueries& FQueries;
    TProtocolList& FList;
    bool FUpdating = false;
    QRadioButton* FByNumber = nullptr;
    QRadioButton* FByDate = nullptr;
    QSpinBox* FSpinEdit1 = nullptr;
    QSpinBox* FSpinEdit2 = nullptr;
    QSpinBox* FSpinEdit3 = nullptr;
    QPushButton* FYear = nullptr;
    QDateEdit* FDatePicker = nullptr;
    QPushButton* FChoose = nullptr;
    QPushButton* FPrior = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FLast = nullptr;
    QPlainTextEdit* FMemo1 = nullptr;
    QLabel* FText1 = nullptr;
    QPushButton* FWrite = nullptr;
    QPushButton* FPrint = nullptr;
    QTableView* FGrid = nullptr;
    QStandardItemModel* FModel = nullptr;
    QLabel* FPanels[3] = {};
};

} // namespace rudivi::report_tool
