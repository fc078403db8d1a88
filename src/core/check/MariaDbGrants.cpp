// A line of MariaDB's SHOW GRANTS read for what it grants beyond reading:
// GRANT <privileges> ON <object> TO <grantee> [IDENTIFIED ...] [WITH GRANT OPTION].

#include "core/check/MariaDbGrants.h"

#include <QList>
#include <algorithm>

namespace joken::check {
namespace {

// One piece of the line. Keeping Quoted apart from Word stops a role or table named `TO` from
// being taken for the keyword.
struct Token
{
    enum class Kind { Word, Quoted, Text, Mark };
    Kind kind = Kind::Word;
    QString text; // empty for Text: a string literal (a password hash) is never kept
};

// Words, `quoted names`, 'strings' and single marks, blanks passed over.
QList<Token> tokensOf(const QString& line)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = line.size();
    const auto isWordChar
        = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = line[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('`')) {
            QString name;
            ++i;
            // A doubled back quote stands for one inside the name: `a``b` becomes a`b. A name left
            // open runs to the end of the line.
            while (i < n) {
                if (line[i] == QLatin1Char('`')) {
                    if (i + 1 < n && line[i + 1] == QLatin1Char('`')) {
                        name += QLatin1Char('`');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += line[i++];
            }
            tokens << Token { Token::Kind::Quoted, name };
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            // Steps over the string without storing it. A backslash hides the character after it
            // and a doubled quote does not close the string, so neither can end it early. A
            // backslash at the very end moves i past n, which the i < n tests allow for.
            while (i < n) {
                if (line[i] == QLatin1Char('\\')) {
                    i += 2;
                } else if (line[i] == c) {
                    if (i + 1 < n && line[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                } else {
                    ++i;
                }
            }
            tokens << Token { Token::Kind::Text, {} };
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(line[i])) {
                ++i;
            }
            tokens << Token { Token::Kind::Word, line.mid(start, i - start) };
        } else {
            // Each other character is a token of its own, so `sales`.* becomes a name, a dot and a
            // star.
            tokens << Token { Token::Kind::Mark, QString(c) };
            ++i;
        }
    }
    return tokens;
}

// Matches unquoted words only, in either case.
bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isMark(const Token& t, char mark)
{
    return t.kind == Token::Kind::Mark && t.text == QLatin1Char(mark);
}

// "ON `sales`.`orders`" and the like, as a person reads it.
QString objectText(const QList<Token>& tokens)
{
    // Takes the tokens between ON and TO. A leading PROCEDURE, FUNCTION or PACKAGE sets the kind
    // and is skipped, so that only the name ends up in the quotes.
    qsizetype i = 0;
    QString kind;
    if (!tokens.isEmpty() && isWord(tokens[0], "PROCEDURE")) {
        kind = QStringLiteral("プロシージャ");
        i = 1;
    } else if (!tokens.isEmpty() && isWord(tokens[0], "FUNCTION")) {
        kind = QStringLiteral("関数");
        i = 1;
    } else if (!tokens.isEmpty() && isWord(tokens[0], "PACKAGE")) {
        i = 1;
        kind = QStringLiteral("パッケージ");
        if (tokens.size() > 1 && isWord(tokens[1], "BODY")) {
            kind = QStringLiteral("パッケージ本体");
            i = 2;
        }
    }
    QStringList names;
    QString joined;
    bool proxy = false;
    for (; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (isMark(t, '@')) {
            proxy = true;
        }
        // `names` leaves out separators but keeps a star, so its size tells how many parts the
        // object has; `joined` keeps everything. For `sales`.* they are "sales", "*" and
        // "sales.*".
        if (t.kind != Token::Kind::Mark || isMark(t, '*')) {
            names << t.text;
        }
        joined += t.text;
    }
    if (!kind.isEmpty()) {
        return kind + QStringLiteral("「%1」").arg(joined);
    }
    if (proxy) {
        return QStringLiteral("ユーザー「%1」").arg(joined);
    }
    // Must come before the next test, which would also match *.* because its second part is a
    // star.
    if (names.size() == 2 && names[0] == QLatin1String("*") && names[1] == QLatin1String("*")) {
        return QStringLiteral("すべてのデータベース");
    }
    if (names.size() == 2 && names[1] == QLatin1String("*")) {
        return QStringLiteral("データベース「%1」").arg(names[0]);
    }
    if (names.size() == 2) {
        return QStringLiteral("表「%1」").arg(joined);
    }
    return joined;
}

// "SELECT", "SHOW VIEW" and "USAGE" only read (USAGE is no right at all).
bool onlyReads(const QString& privilege)
{
    // The whole phrase has to match, in upper case with single blanks: SHOW VIEW only reads, while
    // SHOW DATABASES is reported.
    static const QStringList reading { QStringLiteral("SELECT"), QStringLiteral("USAGE"),
        QStringLiteral("SHOW VIEW") };
    return reading.contains(privilege);
}

} // namespace

// Walks the tokens once with a single index: privileges up to ON, object up to TO, then the
// grantee and what follows. GRANT SELECT, INSERT (`a`, `b`) ON `sales`.`orders` TO `u`@`%` gives
// the right "INSERT (a, b)" on 表「sales.orders」 with an empty grantee.
std::optional<GrantBeyondReading> grantBeyondReading(const QString& line)
{
    const QList<Token> tokens = tokensOf(line);
    if (tokens.isEmpty() || !isWord(tokens[0], "GRANT")) {
        return std::nullopt;
    }
    // The privileges, up to ON; a line that reaches TO first grants a role.
    struct Privilege
    {
        QStringList words;
        QStringList columns;
    };
    // Starts with one empty entry so that last() is valid from the first token; each comma outside
    // brackets opens the next.
    QList<Privilege> privileges(1);
    qsizetype i = 1;
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // Inside a column list these words do not end the privileges, hence the depth test.
        if (depth == 0 && (isWord(t, "TO") || isWord(t, "ON"))) {
            break;
        }
        if (isMark(t, '(')) {
            ++depth;
        } else if (isMark(t, ')')) {
            // Held at 0, since a negative depth would keep ON and TO from being seen again.
            depth = std::max(0, depth - 1);
        } else if (depth > 0) {
            if (t.kind == Token::Kind::Word || t.kind == Token::Kind::Quoted) {
                privileges.last().columns << t.text;
            }
        } else if (isMark(t, ',')) {
            privileges << Privilege {};
        } else if (t.kind == Token::Kind::Word) {
            // Upper case because onlyReads compares exactly.
            privileges.last().words << t.text.toUpper();
        }
    }
    if (i >= tokens.size() || !isWord(tokens[i], "ON")) {
        return std::nullopt;
    }
    QList<Token> object;
    for (++i; i < tokens.size() && !isWord(tokens[i], "TO"); ++i) {
        object << tokens[i];
    }
    if (i >= tokens.size()) {
        return std::nullopt;
    }
    GrantBeyondReading grant;
    ++i;
    if (i < tokens.size()) {
        const Token& who = tokens[i];
        // An @ after the name means a login, and the grantee stays empty. A lone name is kept as a
        // role or PUBLIC, which the caller uses to say where the right comes from.
        const bool login = i + 1 < tokens.size() && isMark(tokens[i + 1], '@');
        if (!login && who.kind != Token::Kind::Text) {
            grant.grantee = who.text;
        }
    }
    for (const Privilege& p : privileges) {
        // Columns are not part of the name, so SELECT (`a`) is still passed over as reading.
        const QString name = p.words.join(QLatin1Char(' '));
        if (name.isEmpty() || onlyReads(name)) {
            continue;
        }
        grant.rights << (p.columns.isEmpty()
                ? name
                : QStringLiteral("%1 (%2)").arg(name, p.columns.join(QStringLiteral(", "))));
    }
    // Looks through the rest of the line, past any IDENTIFIED part. A login that may only SELECT
    // but can pass that on is therefore reported with GRANT OPTION alone. The bound keeps all
    // three lookups inside the list.
    for (; i + 2 < tokens.size(); ++i) {
        if (isWord(tokens[i], "WITH") && isWord(tokens[i + 1], "GRANT") && isWord(tokens[i + 2], "OPTION")) {
            grant.rights << QStringLiteral("GRANT OPTION");
            break;
        }
    }
    if (grant.rights.isEmpty()) {
        return std::nullopt;
    }
    grant.object = objectText(object);
    return grant;
}

} // namespace joken::check
