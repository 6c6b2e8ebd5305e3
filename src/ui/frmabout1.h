#pragma once
// The About box: program name and version, the maker and a web address.
// Non-blocking; destroyed when OK closes it.

#include <QDialog>

class QLabel;
class QFrame;
class QPushButton;

namespace hush {

class FrmAbout1 : public QDialog {
    Q_OBJECT
public:
    explicit FrmAbout1(QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QFrame* Line1_0 = nullptr;
    QFrame* Line1_1 = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace hush
