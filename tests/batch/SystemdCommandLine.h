#pragma once

// A unit's ExecStart= line read back into arguments the way systemd's
// manual ("Command lines" in systemd.service) says it does: specifiers
// first (%% is a %), then words split at blanks with "..." and '...'
// quoting and C escapes, then $$ as a $. The tests run the arguments as
// the service would, since no service manager runs here.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace joken::test {

inline std::optional<QStringList> systemdCommandLine(const QString& line)
{
    QByteArray raw;
    const QByteArray bytes = line.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            raw += bytes[i];
        } else if (i + 1 < bytes.size() && bytes[i + 1] == '%') {
            raw += '%';
            ++i;
        } else {
            return std::nullopt; // a specifier this program never writes
        }
    }
    QStringList words;
    qsizetype i = 0;
    const auto blank = [&](qsizetype at) { return raw[at] == ' ' || raw[at] == '\t'; };
    while (true) {
        while (i < raw.size() && blank(i)) {
            ++i;
        }
        if (i >= raw.size()) {
            break;
        }
        QByteArray word;
        char quote = 0;
        for (; i < raw.size() && (quote || !blank(i)); ++i) {
            const char c = raw[i];
            if (quote && c == quote) {
                quote = 0;
            } else if (!quote && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == '\\') {
                if (++i >= raw.size()) {
                    return std::nullopt;
                }
                const char e = raw[i];
                if (e == 'x' && i + 2 < raw.size()) {
                    word += static_cast<char>(raw.mid(i + 1, 2).toInt(nullptr, 16));
                    i += 2;
                } else if (e == 'n') {
                    word += '\n';
                } else if (e == 't') {
                    word += '\t';
                } else if (e == '\\' || e == '"' || e == '\'' || e == ' ') {
                    word += e;
                } else {
                    return std::nullopt; // an escape this program never writes
                }
            } else {
                word += c;
            }
        }
        if (quote) {
            return std::nullopt; // unbalanced quoting
        }
        QByteArray expanded;
        for (qsizetype k = 0; k < word.size(); ++k) {
            if (word[k] == '$') {
                if (k + 1 >= word.size() || word[k + 1] != '$') {
                    return std::nullopt; // a variable systemd would put in
                }
                ++k;
            }
            expanded += word[k];
        }
        words << QString::fromUtf8(expanded);
    }
    return words;
}

} // namespace joken::test
