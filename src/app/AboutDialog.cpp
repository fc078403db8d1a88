#include "app/AboutDialog.h"

#include "platform/ui/Fonts.h"

#include "app/AboutPicture.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/Twips.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace joken {
namespace {

// What a user can read about the program; four lines.
const QString kNotice = QStringLiteral("Joken は、条件を入力してデータベースを検索し、\n"
                                       "結果を表計算のブックに出力する帳票ツールです。\n"
                                       "本ソフトウェアはフリーソフトウェアです。\n"
                                       "無保証ですが、自由に利用・改変・再配布できます。");

const QString kInvitation = QStringLiteral("最新版や使い方は、ホームページをご覧ください。");

// The lowest size the home-page button may shrink its caption to.
constexpr double kSmallestCaptionPoints = 7.0;

// A long address would be cut off at the button's edges; make its type
// smaller until the whole address fits.
void fitCaption(QPushButton* button)
{
    QFont font = button->font();
    const int padding = button->sizeHint().width() - QFontMetrics(font).horizontalAdvance(button->text());
    while (QFontMetrics(font).horizontalAdvance(button->text()) + padding > button->width()
        && font.pointSizeF() - 0.25 >= kSmallestCaptionPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    button->setFont(font);
}

QLabel* makeLabel(QWidget* parent, const char* name, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

// An etched separator: a white line with a grey one just below it.
struct EtchedLine
{
    int left, top, right, lowerTop;
};
const EtchedLine kSeparators[] = {
    { 1800, 1125, 6900, 1140 }, // under the version
    { 240, 3360, 6865, 3375 }, // above the button row
};

} // namespace

AboutDialog::AboutDialog(const QString& mainCaption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFont(ui::japaneseFont(ui::kGothic, 9.75));
    setFixedSize(ui::twipsToPixelsX(7185, this), ui::twipsToPixelsY(3990, this));

    imgMain = makeLabel(this, "imgMain", Qt::AlignLeft);
    imgMain->setGeometry(twipsRect(285, 240, 1200, 2835));
    imgMain->setPixmap(QPixmap::fromImage(aboutPicture()));
    imgMain->setScaledContents(true);

    titleLabel = makeLabel(this, "lblTitle", Qt::AlignHCenter);
    titleLabel->setGeometry(twipsRect(1800, 240, 5085, 480));
    titleLabel->setFont(ui::japaneseFont(ui::kGothic, 15.75));
    // The caption exactly as written: no markup, no "&" mnemonics.
    titleLabel->setTextFormat(Qt::PlainText);
    QPalette black = titleLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    titleLabel->setPalette(black);

    versionLabel = makeLabel(this, "lblVersion", Qt::AlignHCenter);
    versionLabel->setGeometry(twipsRect(1800, 780, 5085, 225));

    authorLabel = makeLabel(this, "lblAuthor", Qt::AlignLeft);
    authorLabel->setGeometry(twipsRect(1800, 1260, 5085, 1185));
    authorLabel->setText(kNotice);

    invitationLabel = makeLabel(this, "lblOrvane", Qt::AlignRight);
    invitationLabel->setGeometry(twipsRect(1800, 2640, 5055, 255));
    invitationLabel->setText(kInvitation);

    linkButton = new QPushButton(homePageAddress(), this);
    linkButton->setObjectName(QStringLiteral("cmdLink"));
    linkButton->setGeometry(twipsRect(3960, 2880, 2895, 315));
    linkButton->setToolTip(homePageAddress());
    fitCaption(linkButton);
    connect(linkButton, &QPushButton::clicked, this, &AboutDialog::openHomePage);

    buttonFrame = new QFrame(this);
    buttonFrame->setObjectName(QStringLiteral("fraBtn"));
    buttonFrame->setFrameShape(QFrame::NoFrame);
    buttonFrame->setGeometry(twipsRect(5565, 3480, 1335, 375));
    buttonFrame->setFont(ui::japaneseFont(ui::kProportionalGothic, 9.75));

    okButton = new QPushButton(QStringLiteral("OK"), buttonFrame);
    okButton->setObjectName(QStringLiteral("cmdOK"));
    okButton->setGeometry(twipsRect(0, 0, 1335, 375));
    okButton->setDefault(true);
    okButton->setFocus();
    // OK is also the cancel button: Esc reaches QDialog::reject, which closes
    // the dialog just as OK does.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    load(mainCaption);
    centreOnScreen();
}

QString AboutDialog::versionText()
{
    return QStringLiteral("Version %1.%2.%3")
        .arg(JOKEN_VERSION_MAJOR)
        .arg(JOKEN_VERSION_MINOR)
        .arg(JOKEN_VERSION_PATCH);
}

QString AboutDialog::homePageAddress()
{
    return QStringLiteral(JOKEN_HOMEPAGE);
}

void AboutDialog::load(const QString& mainCaption)
{
    versionLabel->setText(versionText());
    titleLabel->setText(mainCaption);
}

// Every click opens the page anew in the default browser; the dialog stays
// open. Whether a browser could be started is the desktop's affair.
void AboutDialog::openHomePage()
{
    ui::openWithDesktop(QUrl(homePageAddress()));
}

// Centred on the screen (the main window's screen), not on the main window.
// Moving before the first show also keeps QDialog from centring it on its parent.
void AboutDialog::centreOnScreen()
{
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

QRect AboutDialog::twipsRect(int left, int top, int width, int height) const
{
    return QRect(ui::twipsToPixelsX(left, this), ui::twipsToPixelsY(top, this),
        ui::twipsToPixelsX(width, this), ui::twipsToPixelsY(height, this));
}

void AboutDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    for (const EtchedLine& line : kSeparators) {
        const int left = ui::twipsToPixelsX(line.left, this);
        const int right = ui::twipsToPixelsX(line.right, this);
        painter.setPen(QPen(QColor(255, 255, 255), 0));
        painter.drawLine(left, ui::twipsToPixelsY(line.top, this), right, ui::twipsToPixelsY(line.top, this));
        painter.setPen(QPen(QColor(128, 128, 128), 0));
        painter.drawLine(
            left, ui::twipsToPixelsY(line.lowerTop, this), right, ui::twipsToPixelsY(line.lowerTop, this));
    }
}

} // namespace joken
