#include "ui/frmabout1.h"

#include "ui/appicon.h"
#include "ui/colours.h"
#include "ui/twips.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace hush {

namespace {
QFrame* rule(QWidget* parent, const char* name, QRect geo, const QColor& c)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(geo);
    fillBackground(f, c);
    return f;
}
} // namespace

FrmAbout1::FrmAbout1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout1"));
    setFont(interfaceFont());
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(5730 / kTw, 2340 / kTw);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(twipsRect(240, 240, 540, 540));
    picIcon->setPixmap(appIconPixmap(32));
    picIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblTitle = new QLabel(QStringLiteral("Hushpad v1.06"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(twipsRect(1080, 240, 3885, 480));

    lblVersion = new QLabel(QStringLiteral("The Hushpad developers"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(twipsRect(1050, 780, 3885, 225));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);

    lblDescription = new QLabel(QStringLiteral("https://hushpad.example.org/"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setGeometry(twipsRect(1050, 1125, 3885, 330));
    lblDescription->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // An etched separator: a grey rule with a white one just below it.
    Line1_1 = rule(this, "Line1_1", QRect(90 / kTw, 1680 / kTw, (5654 - 90) / kTw + 1, 1), QColor(128, 128, 128));
    Line1_0 = rule(this, "Line1_0", QRect(105 / kTw, 1680 / kTw + 1, (5654 - 105) / kTw + 1, 1), QColor(255, 255, 255));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(4200, 1800, 1380, 345));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    // Enter presses the default button and Esc rejects the dialog: both close it.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

void FrmAbout1::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (QScreen* s = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

} // namespace hush
