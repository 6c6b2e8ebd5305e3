#include "texts/loadtexts.h"

#include "wav/wavheader.h"

#include <QCoreApplication>

namespace hush {

QString loadFailureText(const LoadFailure& f, const WavHeaderInfo& h, const QString& path)
{
    const QString onFile = QStringLiteral("\r\n") + path;
    switch (f.kind) {
    case LoadFault::Missing:
        return QCoreApplication::translate("texts", "ファイルが見つかりません。") + onFile;
    case LoadFault::Folder:
        return QCoreApplication::translate("texts", "フォルダーはWAVファイルとして読み込めません。") + onFile;
    case LoadFault::NotRegular:
        return QCoreApplication::translate("texts", "通常のファイルではないため読み込めません。") + onFile;
    case LoadFault::CannotOpen:
        return QCoreApplication::translate("texts", "ファイルを開けませんでした。") + onFile;
    case LoadFault::HeadUnreadable: return headUnreadableText();
    case LoadFault::HeaderTooShort:
        return QCoreApplication::translate(
            "texts", "ヘッダーが短すぎるため、チャンネル数・サンプリング周波数・量子化ビット数を読み取れません。");
    case LoadFault::RateZero:
        return QCoreApplication::translate("texts", "サンプリング周波数が0のため、演奏時間を計算できません。");
    case LoadFault::RateTooLarge:
        return QCoreApplication::translate("texts", "サンプリング周波数 %1Hz は扱える範囲を超えています。")
            .arg(getLE32(&h.wavhead[24]));
    case LoadFault::NoMemory: return noMemoryText(h.framesHeld());
    case LoadFault::SeekFailed:
        return QCoreApplication::translate("texts", "ファイルの読み込み位置へ移動できませんでした。");
    case LoadFault::ReadFailed:
    case LoadFault::None: break;
    }
    return QCoreApplication::translate("texts", "ファイルの読み込み中にエラーが発生しました。");
}

QString headUnreadableText() { return QCoreApplication::translate("texts", "ファイルの先頭を読み取れませんでした。"); }

QString noMemoryText(int64_t frames)
{
    return QCoreApplication::translate("texts", "メモリが不足しているため、%1 フレームを読み込めません。").arg(frames);
}


QString refusalText(WavVerdict v)
{
    switch (v) {
    case WavVerdict::NoDataTag:
        return QCoreApplication::translate("texts", "想定外のヘッダー情報を持つWAVファイルです。扱えません。");
    case WavVerdict::UnderOneSecond:
        return QCoreApplication::translate("texts", "1秒以下のWAVEは扱えません");
    case WavVerdict::NotStereo16:
        return QCoreApplication::translate("texts", "16bit/Stereo以外のWAVEは扱えません");
    case WavVerdict::Accepted:
    case WavVerdict::Failure: break;
    }
    return {};
}

} // namespace hush
