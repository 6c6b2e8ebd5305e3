#pragma once
// The sentences both sound players give the user when a sound cannot be
// played, so the excerpt and the audition say the same thing for the same
// trouble.

#include <QString>
#include <pulse/error.h>

namespace hush::sound {

inline QString paReason(int err)
{
    return QString::fromUtf8(pa_strerror(err));
}

inline QString cannotConnect(int err)
{
    return QStringLiteral("サウンドサーバーに接続できません（%1）。").arg(paReason(err));
}

inline QString connectionLost(int err)
{
    return QStringLiteral("再生中にサウンドサーバーとの接続が切れました（%1）。").arg(paReason(err));
}

// The server took the connection but has not answered since.
inline QString notAnswering()
{
    return QStringLiteral("サウンドサーバーが応答しません。");
}

// The server answered at first, then stopped taking sound.
inline QString stoppedAnswering()
{
    return QStringLiteral("サウンドサーバーが応答しなくなりました。");
}

inline QString unplayableFormat()
{
    return QStringLiteral("この形式のWAVファイルは再生できません。");
}

// The system gave no thread to feed the sound server.
inline QString cannotStart()
{
    return QStringLiteral("システムが新しいスレッドを作れないため、再生を始められません。");
}

} // namespace hush::sound
