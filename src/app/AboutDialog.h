#pragma once

#include <QDialog>
#include <QUrl>

class QFrame;
class QLabel;
class QPushButton;

namespace joken {

// The About box (frmAbout): the condition window's title, the program's
// version, a short notice and a button that opens the home page. A new
// dialog is made for every showing, so its texts are always current.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // mainCaption is the main window's caption, shown as the title.
    explicit AboutDialog(const QString& mainCaption, QWidget* parent = nullptr);

    // "Version " and the build's major.minor.patch numbers.
    static QString versionText();
    // The home-page address set at build time (JOKEN_HOMEPAGE).
    static QString homePageAddress();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load(const QString& mainCaption);
    void openHomePage();
    void centreOnScreen();
    QRect twipsRect(int left, int top, int width, int height) const;

    QLabel* imgMain;
    QLabel* titleLabel;
    QLabel* versionLabel;
    QLabel* authorLabel;
    QLabel* invitationLabel;
    QPushButton* linkButton;
    QFrame* buttonFrame;
    QPushButton* okButton;
};

} // namespace joken
