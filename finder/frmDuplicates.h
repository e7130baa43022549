#pragma once
// The duplicates window, "Find duplicates": the groups of likely duplicates
// in the book (finding/Duplicates.h), each a row with its contacts below it.
// "Merge" merges the chosen group into its first contact after a question;
// a double click or Enter on a contact chooses it in the main window's list;
// "Close" and Esc close the window.
//
// Modeless, at most one, made by ShowDuplicatesWindow on first use and
// deleted once closed. The groups are worked out again after every rebuild
// of the contact list, so they always name the table as it is. Every
// control carries its name as its objectName: List1 the groups, Command1
// "Merge", Command2 "Close", Label1 the count.

#include "finder/FinderCommands.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace oskelo {

class frmDuplicates final : public QWidget
{
    Q_OBJECT
public:
    explicit frmDuplicates(QWidget *parent = nullptr);

    // The open duplicates window, or nullptr. Qt owns it.
    static frmDuplicates *openWindow();

    // Works the groups out from the table as it is now.
    void refreshGroups();

    // "Merge": the group of the current row, after a Yes to the question.
    void Command1_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseCurrentContact();
    // The group of the current row (a group's row or one of its contacts').
    int currentGroup() const;

    std::vector<std::vector<ContactRef>> groups_;
    bool refreshPending_ = false;

    QTreeWidget *List1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QLabel *Label1 = nullptr;
};

} // namespace oskelo
