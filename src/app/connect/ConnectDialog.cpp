#include "app/connect/ConnectDialog.h"

#include "app/connect/DataSourceBox.h"
#include "app/connect/ShipPicture.h"
#include "core/connection/ConnectSettings.h"
#include "core/connection/DataSourceList.h"
#include "core/report/ReportRun.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

namespace joken {
namespace {

// Every character of the password box shows as "*".
class StarPasswordStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFrame* makeLine(QWidget* parent, const char* name, const QColor& colour)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment);
    return label;
}

} // namespace

ConnectDialog::ConnectDialog(ReportRun& run, const ConnectSettings& saved, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_run(run)
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("データ ソース接続"));
    setWindowIcon(QIcon(QPixmap::fromImage(shipIcon(32))));
    setFont(ui::windowFont());
    setFixedSize(ui::twipsToPixelsX(7185, this), ui::twipsToPixelsY(3990, this));

    m_imgMain = new QLabel(this);
    m_imgMain->setObjectName(QStringLiteral("imgMain"));
    m_imgMain->setPixmap(QPixmap::fromImage(shipPicture()));
    m_imgMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_imgMain, 285, 240, 1200, 2835);

    m_lblComment = makeLabel(this, "lblComment",
        QStringLiteral("接続するデータソースの情報を入力してください。"), Qt::AlignLeft | Qt::AlignTop);
    place(m_lblComment, 1740, 360, 4485, 195);
    m_lblComment->adjustSize(); // sizes itself to its text

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    m_lblDSN = makeLabel(this, "lblDSN", QStringLiteral("データソース(&D):"), right);
    place(m_lblDSN, 1680, 1140, 1710, 195);
    m_cboDSN = new DataSourceBox(this);
    m_cboDSN->setObjectName(QStringLiteral("cboDSN"));
    place(m_cboDSN, 3540, 1080, 3255, 315);
    m_lblDSN->setBuddy(m_cboDSN);

    m_lblUID = makeLabel(this, "lblUID", QStringLiteral("ユーザー(&U):"), right);
    place(m_lblUID, 1680, 1680, 1695, 195);
    m_txtUID = new QLineEdit(this);
    m_txtUID->setObjectName(QStringLiteral("txtUID"));
    place(m_txtUID, 3540, 1620, 3255, 285);
    m_lblUID->setBuddy(m_txtUID);

    m_lblPWD = makeLabel(this, "lblPWD", QStringLiteral("パスワード(&P):"), right);
    place(m_lblPWD, 1680, 2160, 1695, 195);
    m_txtPWD = new QLineEdit(this);
    m_txtPWD->setObjectName(QStringLiteral("txtPWD"));
    m_txtPWD->setEchoMode(QLineEdit::Password);
    m_txtPWD->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* starStyle = new StarPasswordStyle;
    starStyle->setParent(this); // made after the box, so the dialog deletes it after the box
    m_txtPWD->setStyle(starStyle);
    place(m_txtPWD, 3540, 2100, 3255, 285);
    m_lblPWD->setBuddy(m_txtPWD);

    // An etched rule above the buttons.
    m_linWhite = makeLine(this, "linWhite", QColor(255, 255, 255));
    m_linWhite->setGeometry(ui::twipsToPixelsX(240, this), ui::twipsToPixelsY(3285, this),
        ui::twipsToPixelsX(6865 - 240, this), 1);
    m_linGray = makeLine(this, "linGray", QColor(128, 128, 128));
    m_linGray->setGeometry(ui::twipsToPixelsX(240, this), ui::twipsToPixelsY(3300, this),
        ui::twipsToPixelsX(6865 - 240, this), 1);

    m_fraBtn = new QFrame(this);
    m_fraBtn->setObjectName(QStringLiteral("fraBtn"));
    m_fraBtn->setFrameShape(QFrame::NoFrame);
    place(m_fraBtn, 4125, 3480, 2775, 375);
    m_cmdConnect = new QPushButton(QStringLiteral("接続"), m_fraBtn);
    m_cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    m_cmdConnect->setDefault(true);
    place(m_cmdConnect, 0, 0, 1335, 375);
    m_cmdCancel = new QPushButton(QStringLiteral("キャンセル"), m_fraBtn);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    place(m_cmdCancel, 1440, 0, 1335, 375);

    for (QWidget* decoration : { static_cast<QWidget*>(m_imgMain), static_cast<QWidget*>(m_lblComment),
             static_cast<QWidget*>(m_linWhite), static_cast<QWidget*>(m_linGray),
             static_cast<QWidget*>(m_fraBtn) }) {
        decoration->setFocusPolicy(Qt::NoFocus);
    }
    setTabOrder(m_cboDSN, m_txtUID);
    setTabOrder(m_txtUID, m_txtPWD);
    setTabOrder(m_txtPWD, m_cmdConnect);
    setTabOrder(m_cmdConnect, m_cmdCancel);

    connect(m_cmdConnect, &QPushButton::clicked, this, &ConnectDialog::connectPressed);
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });

    LoadConnectDialog(saved);
    m_cboDSN->setFocus();
}

void ConnectDialog::place(QWidget* widget, int left, int top, int width, int height)
{
    const QWidget* reference = this;
    widget->setGeometry(ui::twipsToPixelsX(left, reference), ui::twipsToPixelsY(top, reference),
        ui::twipsToPixelsX(width, reference), ui::twipsToPixelsY(height, reference));
}

void ConnectDialog::LoadConnectDialog(const ConnectSettings& saved)
{
    ListDataSources();
    m_cboDSN->setEditText(saved.dsn);
    m_txtUID->setText(saved.uid);
    m_txtPWD->setText(saved.pwd);
}

void ConnectDialog::ListDataSources()
{
    m_cboDSN->addItems(MachineDataSourceNames());
}

void ConnectDialog::SaveConnectSettings(const QString& connectedPassword)
{
    // Connected either way: what could not be saved is told, with where the
    // password is now, and the next start asks again for what is missing.
    try {
        const QList<ReportMessage> warnings = m_run.saveSettings(
            ConnectSettings { m_cboDSN->currentText(), m_txtUID->text(), connectedPassword });
        for (const ReportMessage& warning : warnings) {
            ui::showWarning(QStringLiteral("接続しましたが、") + warning.text);
        }
    } catch (const Error& e) {
        ui::showError(e.description());
    }
}

void ConnectDialog::connectPressed()
{
    // Blanks around the user and the password are not sent; the boxes keep them.
    const QString dsn = m_cboDSN->currentText();
    const QString uid = m_txtUID->text().trimmed();
    const QString pwd = m_txtPWD->text().trimmed();
    try {
        m_run.connect(ConnectSettings { dsn, uid, pwd });
    } catch (const Error& e) {
        ui::showError(e.description());
        return; // the user may try again
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()));
        return;
    }
    // The password that connected is kept, so that the next start connects
    // with exactly what worked here.
    SaveConnectSettings(pwd);
    accept();
}

void ConnectDialog::reject()
{
    m_cmdCancel->click();
}

void ConnectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_centred) {
        return;
    }
    m_centred = true;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace joken
