#pragma once

#include <QString>
#include <cerrno>
#include <cstring>

namespace joken {

// What a system call's errno means, in Japanese for the common causes (the
// C library's words otherwise, which may be English). A caller with a more
// exact word for its own case says it before falling back to this.
inline QString systemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが拒否されました。");
    case ENOENT:
        return QStringLiteral("ファイルまたはフォルダーがありません。");
    case ENOTDIR:
        return QStringLiteral("途中の名前がフォルダーではありません。");
    case EISDIR:
        return QStringLiteral("フォルダーです。");
    case EROFS:
        return QStringLiteral("読み取り専用の場所です。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空き容量が足りません。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます (このファイル システムまたはプロセスの上限)。");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが循環しています。");
    case ENAMETOOLONG:
        return QStringLiteral("パス名が長すぎます。");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました。");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("開いているファイルが多すぎます。");
    case ENOMEM:
        return QStringLiteral("メモリが不足しています。");
    case EXDEV:
        return QStringLiteral("別のファイル システムへは移せません。");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace joken
