// Channel erase and undo: the window's side. The editor journals, erases,
// restores and logs; here the erase method as the controls show it.
#include "ui/form4.h"

#include <QAction>
#include <QComboBox>
#include <QRadioButton>

namespace hush {

EraseChoice Form4::eraseChoice() const
{
    const edit::Method m = Option1_1->isChecked()   ? edit::Method::Hold
                           : Option1_2->isChecked() ? edit::Method::Interp
                                                    : edit::Method::Log;
    return EraseChoice{m, Combo2->currentText()};
}

void Form4::erasech(Channel ch)
{
    // What the boxes hold becomes the view, unless they cannot be read.
    if (editor_.erase(ch, eraseChoice()) == EraseResult::Erased)
        editor_.setView(readview().value_or(editor_.state().view), ViewBoxes::None);
}

void Form4::leftch_Click() { erasech(Channel::Left); }
void Form4::rightch_Click() { erasech(Channel::Right); }
void Form4::Undo_Click() { editor_.undo(); }

void Form4::Option1_Click(int index)
{
    Option1_0->setChecked(index == 0);
    Option1_1->setChecked(index == 1);
    Option1_2->setChecked(index == 2);
}

} // namespace hush
