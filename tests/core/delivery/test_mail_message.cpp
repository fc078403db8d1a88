// The mail of a run: which addresses may reach the mail command, and a
// message whose every line fits, whatever the subject and file name.

#include "core/delivery/MailMessage.h"

#include <QTest>

using namespace joken;

class TestMailMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("sales@example.jp") << true;
        QTest::newRow("dots and plus") << QStringLiteral("a.b+report@mail.example.co.jp") << true;
        QTest::newRow("no at") << QStringLiteral("sales") << false;
        QTest::newRow("two at") << QStringLiteral("a@b@example.jp") << false;
        QTest::newRow("nothing before at") << QStringLiteral("@example.jp") << false;
        QTest::newRow("nothing after at") << QStringLiteral("sales@") << false;
        // A command reads an argument with a leading hyphen as an option, so such an address is
        // refused even though it has one @ and a domain.
        QTest::newRow("an option") << QStringLiteral("-oQ/tmp/@example.jp") << false;
        // A line break inside an address would begin a new header line, here a Bcc to someone
        // else.
        QTest::newRow("line feed") << QStringLiteral("a@example.jp\nBcc: b@example.jp") << false;
        QTest::newRow("carriage return") << QStringLiteral("a@example.jp\r") << false;
        QTest::newRow("blank") << QStringLiteral("a b@example.jp") << false;
        // One text has to be one bare address: lists with commas and display names are refused.
        QTest::newRow("two in one") << QStringLiteral("a@example.jp,b@example.jp") << false;
        QTest::newRow("display name") << QStringLiteral("営業 <a@example.jp>") << false;
        QTest::newRow("shell") << QStringLiteral("$(reboot)@example.jp") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(isMailAddress(address), accepted);
    }

    // Long Japanese texts are cut into encoded words and continued
    // parameters; no line passes 76 characters and the boundary only
    // separates parts.
    void linesFit()
    {
        MailContent mail;
        mail.to = QStringList { QStringLiteral("a@example.jp"), QStringLiteral("b@example.jp") };
        // 40 characters of three UTF-8 bytes already need 160 characters of base64. 𠮷 is a
        // surrogate pair in UTF-16 and four bytes in UTF-8, the awkward case for cutting.
        mail.subject = QString(40, QChar(u'売')) + QStringLiteral("𠮷野家");
        mail.body = QString(300, QChar(u'行'));
        mail.date = QDateTime::currentDateTime();
        // Each 表 takes nine characters when percent-encoded, so 50 of them need 450 and cannot fit
        // on one line. The 10000 bytes grow to 13336 in base64.
        mail.attachments << MailAttachment { QString(50, QChar(u'表')) + QStringLiteral(".xlsx"),
            attachmentType(QStringLiteral("a.xlsx")), QByteArray(10000, '\xff') };
        const QByteArray boundary = "=_joken_test";
        const QByteArray message = mimeMessage(mail, boundary);
        // split() removes the line feed, so the 76 counts the characters of the line alone.
        for (const QByteArray& line : message.split('\n')) {
            QVERIFY2(line.size() <= 76, line.constData());
        }
        // One separator opens the body and one the attachment. The closing one has two more
        // hyphens before its line feed, so it is not counted here.
        QCOMPARE(message.count("--" + boundary + "\n"), 2);
        QVERIFY(message.endsWith("--" + boundary + "--\n"));
        // E8 A1 A8 is 表 in UTF-8. The 0 numbers the first piece, and the star after it marks the
        // piece as percent-encoded.
        QVERIFY(message.contains("filename*0*=UTF-8''%E8%A1%A8"));
        QVERIFY(!message.contains('\r'));
    }
};

QTEST_GUILESS_MAIN(TestMailMessage)
#include "test_mail_message.moc"
