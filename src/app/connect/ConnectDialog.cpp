/*
 * Asks for a data source, user and password and stays open until ReportRun connects with them or
 * the user cancels. The constructor builds the controls at positions given in twips and fills them
 * from the saved settings. A press on the connect button goes to connectPressed(), which shows an
 * error and returns on failure, and on success has the settings saved and accepts the dialog.
 * Cancelling runs through the cancel button, whichever way it was asked for.
 */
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
        // Just this hint is answered here; the rest goes on to the base style, so the box
        // otherwise looks as usual.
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
    // Without this the frame would not paint its Window colour, and having no frame shape it would
    // show nothing.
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

// The window flags ask for a title but no system menu or close button.
ConnectDialog::ConnectDialog(ReportRun& run, const ConnectSettings& saved, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_run(run)
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("データ ソース接続"));
    setWindowIcon(QIcon(QPixmap::fromImage(shipIcon(32))));
    // Set before the controls exist: they inherit it, and adjustSize() below measures the comment
    // with it.
    setFont(ui::windowFont());
    // A twip is 1/1440 inch, so at 96 dpi this is 479 by 266 pixels (15 twips to a pixel).
    setFixedSize(ui::twipsToPixelsX(7185, this), ui::twipsToPixelsY(3990, this));

    m_imgMain = new QLabel(this);
    m_imgMain->setObjectName(QStringLiteral("imgMain"));
    m_imgMain->setPixmap(QPixmap::fromImage(shipPicture()));
    m_imgMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_imgMain, 285, 240, 1200, 2835);

    m_commentLabel = makeLabel(this, "lblComment",
        QStringLiteral("接続するデータソースの情報を入力してください。"), Qt::AlignLeft | Qt::AlignTop);
    place(m_commentLabel, 1740, 360, 4485, 195);
    m_commentLabel->adjustSize(); // sizes itself to its text

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    m_dataSourceLabel = makeLabel(this, "lblDSN", QStringLiteral("データソース(&D):"), right);
    place(m_dataSourceLabel, 1680, 1140, 1710, 195);
    m_dataSourceBox = new DataSourceBox(this);
    m_dataSourceBox->setObjectName(QStringLiteral("cboDSN"));
    place(m_dataSourceBox, 3540, 1080, 3255, 315);
    // A label takes no focus itself; as its buddy, the box gets it on Alt+D.
    m_dataSourceLabel->setBuddy(m_dataSourceBox);

    m_userLabel = makeLabel(this, "lblUID", QStringLiteral("ユーザー(&U):"), right);
    place(m_userLabel, 1680, 1680, 1695, 195);
    m_userField = new QLineEdit(this);
    m_userField->setObjectName(QStringLiteral("txtUID"));
    place(m_userField, 3540, 1620, 3255, 285);
    m_userLabel->setBuddy(m_userField);

    m_passwordLabel = makeLabel(this, "lblPWD", QStringLiteral("パスワード(&P):"), right);
    place(m_passwordLabel, 1680, 2160, 1695, 195);
    m_passwordField = new QLineEdit(this);
    m_passwordField->setObjectName(QStringLiteral("txtPWD"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    // Comes after setEchoMode(), which sets this attribute itself and would undo it.
    m_passwordField->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* starStyle = new StarPasswordStyle;
    starStyle->setParent(this); // made after the box, so the dialog deletes it after the box
    // setStyle() does not take ownership, hence the parent above. The box uses the style until it
    // is destroyed, so the style must not go first.
    m_passwordField->setStyle(starStyle);
    place(m_passwordField, 3540, 2100, 3255, 285);
    m_passwordLabel->setBuddy(m_passwordField);

    // An etched rule above the buttons.
    m_whiteLine = makeLine(this, "linWhite", QColor(255, 255, 255));
    // At 96 dpi the white line falls on pixel row 219 and the gray one on 220, directly below it.
    // The height is a plain 1, so the lines stay one pixel thin at any resolution.
    m_whiteLine->setGeometry(ui::twipsToPixelsX(240, this), ui::twipsToPixelsY(3285, this),
        ui::twipsToPixelsX(6865 - 240, this), 1);
    m_grayLine = makeLine(this, "linGray", QColor(128, 128, 128));
    m_grayLine->setGeometry(ui::twipsToPixelsX(240, this), ui::twipsToPixelsY(3300, this),
        ui::twipsToPixelsX(6865 - 240, this), 1);

    m_buttonFrame = new QFrame(this);
    m_buttonFrame->setObjectName(QStringLiteral("fraBtn"));
    m_buttonFrame->setFrameShape(QFrame::NoFrame);
    // The buttons are children of this frame and are placed relative to it: the cancel button at
    // 1440 stands at 4125 + 1440 = 5565 in the dialog.
    place(m_buttonFrame, 4125, 3480, 2775, 375);
    m_connectButton = new QPushButton(QStringLiteral("接続"), m_buttonFrame);
    m_connectButton->setObjectName(QStringLiteral("cmdConnect"));
    // Enter in the user or password box presses this button.
    m_connectButton->setDefault(true);
    place(m_connectButton, 0, 0, 1335, 375);
    m_cancelButton = new QPushButton(QStringLiteral("キャンセル"), m_buttonFrame);
    m_cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    place(m_cancelButton, 1440, 0, 1335, 375);

    // The casts give the braced list a single element type, which the loop needs to deduce it. The
    // frame's policy does not pass to the buttons in it.
    for (QWidget* decoration : { static_cast<QWidget*>(m_imgMain), static_cast<QWidget*>(m_commentLabel),
             static_cast<QWidget*>(m_whiteLine), static_cast<QWidget*>(m_grayLine),
             static_cast<QWidget*>(m_buttonFrame) }) {
        decoration->setFocusPolicy(Qt::NoFocus);
    }
    // Each call puts its second widget right after its first, so the chain is built from front to
    // back.
    setTabOrder(m_dataSourceBox, m_userField);
    setTabOrder(m_userField, m_passwordField);
    setTabOrder(m_passwordField, m_connectButton);
    setTabOrder(m_connectButton, m_cancelButton);

    connect(m_connectButton, &QPushButton::clicked, this, &ConnectDialog::connectPressed);
    // Names the base class on purpose: the overridden reject() clicks this button, so calling it
    // here would recurse without end.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { QDialog::reject(); });

    showSavedSettings(saved);
    m_dataSourceBox->setFocus();
}

// The position is relative to the widget's parent, but the dialog is the reference for the
// conversion, also for the buttons inside the frame.
void ConnectDialog::place(QWidget* widget, int left, int top, int width, int height)
{
    const QWidget* reference = this;
    widget->setGeometry(ui::twipsToPixelsX(left, reference), ui::twipsToPixelsY(top, reference),
        ui::twipsToPixelsX(width, reference), ui::twipsToPixelsY(height, reference));
}

void ConnectDialog::showSavedSettings(const ConnectSettings& saved)
{
    // Filled before the saved name is written, so that whatever filling the list puts in the box
    // is replaced by that name.
    listDataSources();
    m_dataSourceBox->setEditText(saved.dsn);
    m_userField->setText(saved.uid);
    m_passwordField->setText(saved.pwd);
}

void ConnectDialog::listDataSources()
{
    m_dataSourceBox->addItems(machineDataSourceNames());
}

// The password is passed in because the box may still hold blanks that were not sent: " abc "
// connected as "abc", and that is what gets stored. Failures end here in a message, so the caller
// goes on to accept the dialog.
void ConnectDialog::saveConnectSettings(const QString& connectedPassword)
{
    // Connected either way: what could not be saved is told, with where the
    // password is now, and the next start asks again for what is missing.
    try {
        const QList<ReportMessage> warnings = m_run.saveSettings(
            ConnectSettings { m_dataSourceBox->currentText(), m_userField->text(), connectedPassword });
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
    const QString dsn = m_dataSourceBox->currentText();
    const QString uid = m_userField->text().trimmed();
    const QString pwd = m_passwordField->text().trimmed();
    try {
        // A return without an exception counts as connected. On failure the boxes keep their
        // contents for the next try.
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
    saveConnectSettings(pwd);
    // Last, so that messages about saving appear while the dialog is still open.
    accept();
}

void ConnectDialog::reject()
{
    // Escape arrives here, as does a close request, and both take the same path as a click. A
    // disabled button ignores click(), so disabling it would block them too.
    m_cancelButton->click();
}

void ConnectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the first showing only; a dialog shown again stays where the user moved it.
    if (m_centred) {
        return;
    }
    m_centred = true;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        // Centres the window with its title bar and borders in the area left free by task bars. A
        // 480 by 300 frame in a free area of 1920 by 1040 at the origin gets its corner at 720,
        // 370, and move() takes that same outer corner.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace joken
