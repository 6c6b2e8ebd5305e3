// Loading and saving: the window's side of the WAV file commands.
#include "ui/form4.h"

#include "state/numbers.h"
#include "texts/loadtexts.h"
#include "ui/loadprogress.h"
#include "ui/messages.h"
#include "wav/wavheader.h"
#include "wav/wavload.h"
#include "wav/wavsave.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

namespace hush {

namespace {

const QString kLoadFailureTitle = QStringLiteral("ドライブのエラー");

QString playTimeText(int32_t playmin, int32_t playsec)
{
    return QStringLiteral("演奏時間 ") + intText(playmin) + QStringLiteral("分 ") + intText(playsec) +
           QStringLiteral("秒 ");
}

QString memoryQuestion(uint64_t available, uint64_t needed)
{
    return QStringLiteral("空き容量の半分以上になります\r\n読み込みますか？\r\n空き容量") +
           intText(qint64(available / 1024 / 1024)) + QStringLiteral("MB/ファイルサイズ") +
           intText(qint64(needed / 1024 / 1024)) + QStringLiteral("MB");
}

} // namespace

void Form4::fread(const QString& path)
{
    const uint64_t available = platform().availablePhysicalMemory();
    const std::unique_ptr<QFile> opened = openLoadFile(path);
    QFile& file = *opened;
    LoadFailure failure;
    if (!openWavFile(file, &failure)) {
        platform().message(this, loadFailureText(failure, {}, file.fileName()), kLoadFailureTitle);
        return;
    }

    // The header goes into a record of its own; the recording takes it
    // over only when the frames are in memory too.
    WavHeaderInfo h = readWavHeader(file);
    const uint64_t needed = loadBytes(h, file.size());
    if (needed > available / 2 && !platform().askOkCancel(this, memoryQuestion(available, needed), st.apptitle))
        return;

    switch (h.verdict) {
    case WavVerdict::Accepted:
        break;
    case WavVerdict::NoDataTag:
        platform().message(this, refusalText(h.verdict), st.apptitle);
        return;
    case WavVerdict::Failure:
        platform().message(this, loadFailureText({h.fault, {}}, h, path), kLoadFailureTitle);
        return;
    case WavVerdict::UnderOneSecond:
    case WavVerdict::NotStereo16: {
        // The refused file's rate and play time are shown while its message
        // is up, then the labels go back to the recording in memory.
        const QString label1 = Label1->text();
        const QString label13 = Label13->text();
        Label1->setText(QStringLiteral("/") + intText(h.rate));
        Label13->setText(playTimeText(h.playmin, h.playsec));
        platform().message(this, refusalText(h.verdict), st.apptitle);
        Label1->setText(label1);
        Label13->setText(label13);
        return;
    }
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    FrameArray frames;
    WaveSummary built;
    const LoadOutcome outcome = readFramesWithProgress(this, file, h, QFileInfo(path).fileName(), st.apptitle,
                                                       frames, built, &failure);
    if (outcome != LoadOutcome::Loaded) {
        QApplication::restoreOverrideCursor();
        // A cancelled load leaves everything as it was and says nothing.
        if (outcome == LoadOutcome::Failed) platform().message(this, loadFailureText(failure, h, path), kLoadFailureTitle);
        return;
    }
    file.close();

    // The recording forgets the previous one's journal with it.
    stopClickScan();
    rec_.replace(std::move(h), std::move(frames), std::move(built));
    Label1->setText(QStringLiteral("/") + intText(rec_.rate()));
    Label13->setText(playTimeText(rec_.playmin(), rec_.playsec()));
    setWindowTitle(st.apptitle + QStringLiteral(" - ") + QFileInfo(path).absoluteFilePath());
    Undo->setEnabled(false);
    st.selx1 = 0;
    QApplication::restoreOverrideCursor();

    setView({0, 0, 0, rec_.rate()}, ViewBoxes::All);
}

void Form4::WREAD_Click()
{
    const QString path = platform().openFileName(
        this, FileFilter{QStringLiteral("WAVEファイル(*.wav)"), QStringLiteral("*.wav")}, dialogFileName);
    if (path.isEmpty()) return;
    dialogFileName = path;
    fread(path);
}

void Form4::Picture1_OLEDragDrop(const QStringList& paths)
{
    if (paths.isEmpty() || paths.first().isEmpty()) return;
    // Loaded once the drop has returned, so that the program the file was
    // dragged from is not held while a message box waits for the user.
    const QString path = paths.first();
    QTimer::singleShot(0, this, [this, path] { fread(path); });
}

void Form4::WSAVE_Click()
{
    const QString failed = QStringLiteral("ファイル保存中にエラーが発生しました。\r\n保存ファイルが使用中か確認してください。");
    SaveHeadFault fault;
    const std::optional<WavHeader44> head = saveHead(rec_.wavhead(), rec_.datapos(), rec_.size(), &fault);
    if (fault == SaveHeadFault::TooLarge) {
        platform().message(this,
                           QStringLiteral("録音データが大きすぎるため、WAVファイルに保存できません。\r\n"
                                          "WAVファイルに入るデータは %1 バイトまでです。")
                               .arg(kMaxWavDataBytes),
                           st.apptitle);
        return;
    }
    if (!head) {
        platform().message(this, failed, st.apptitle);
        return;
    }

    const QString path = platform().saveFileName(
        this, FileFilter{QStringLiteral("WAVファイル(*.wav)"), QStringLiteral("*.wav")}, dialogFileName);
    if (path.isEmpty()) return;
    dialogFileName = path;

    QString why;
    if (!writeWav(path, *head, rec_.wavdata().data(), rec_.wavdata().size(), &why)) {
        platform().message(this, withReason(failed, why), st.apptitle);
        return;
    }
    platform().message(this, QStringLiteral("保存しました"), st.apptitle);
}

} // namespace hush
