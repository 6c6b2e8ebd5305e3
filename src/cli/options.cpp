#include "cli/options.h"

#include <QCoreApplication>
#include <optional>

namespace hush::cli {

namespace {

template <class T>
std::optional<T> pick(const QString& word, std::initializer_list<std::pair<const char*, T>> choices)
{
    for (const auto& [name, value] : choices)
        if (word == QLatin1String(name)) return value;
    return std::nullopt;
}

std::optional<int> intIn(const QString& word, int lo, int hi)
{
    bool ok = false;
    const int v = word.toInt(&ok);
    if (!ok || v < lo || v > hi) return std::nullopt;
    return v;
}

} // namespace

QString usageText()
{
    return QCoreApplication::translate("hushpad-cli",
        "使い方:\n"
        "  hushpad-cli detect IN.wav [--sensitivity low|mid|high|crackle] [--labels FILE]\n"
        "  hushpad-cli repair IN.wav OUT.wav [--method interp|hold|log] [--strength 0-4]\n"
        "                     [--clicks FILE] [--sensitivity low|mid|high|crackle] [--in-place] [--keep-work]\n"
        "                     [--report FILE]\n"
        "  hushpad-cli repair --out-dir DIR [--jobs N] [オプション] IN.wav...\n"
        "  hushpad-cli --help | --version\n"
        "\n"
        "detect  クリックの候補を1行に1つのJSONで、先頭フレームの順に書き出します:\n"
        "        {\"channel\":\"L\",\"start\":123456,\"length\":12,\"score\":7.3}\n"
        "        モノラルのファイルのチャンネルは \"M\" です。\n"
        "repair  クリックをそのチャンネルで修復し、入力と同じ形式で書き出します。\n"
        "        16bitステレオのWAV（fmtとdataだけのもの）は44バイトのヘッダーのWAVファイルに、\n"
        "        それ以外は入力のコピーの修復した範囲のサンプルだけを書き換えたファイルに\n"
        "        （FLACは符号化し直してメタデータを引き継ぎます）なります。\n"
        "\n"
        "扱える形式: WAV（PCM 16/24/32bit、float 32/64bit、WAVE_FORMAT_EXTENSIBLE、RF64、Wave64）、\n"
        "  AIFF、FLAC（16/24bit）。モノラルまたはステレオ、22050〜192000Hz\n"
        "  （16bitステレオのWAVはウィンドウと同じく、どの周波数でも）。\n"
        "\n"
        "  --sensitivity low|mid|high|crackle\n"
        "                              クリックを探す感度（既定: mid）。crackleは細かく密なノイズも探します。\n"
        "  --labels FILE               detectの候補をAudacityのラベルファイルにも書き出します\n"
        "  --method interp|hold|log    修復の方法: 補間、直前サンプル、log（既定: interp）\n"
        "  --strength 0-4              logの強さ（既定: 2）\n"
        "  --clicks FILE               探さずに、FILEに書かれた範囲だけを修復します（-: 標準入力）。\n"
        "                              1範囲は1〜%1フレームです。\n"
        "  --in-place                  OUTがINと同じファイルでも書き込みます\n"
        "  --keep-work                 修復の記録を作業ファイルに残します（16bitステレオのWAVだけ）。\n"
        "                              出力をウィンドウで開くと修復の一覧に並び、一つずつ取り消せます\n"
        "  --out-dir DIR               各INを同じ名前でDIRに書き出します\n"
        "  --jobs N                    同時に処理するファイルの数（既定: CPUのコア数）\n"
        "  --report FILE               入力ごとに1行のJSONで結果をFILEに書きます\n"
        "\n"
        "終了コード: 0 完了、1 読み込み・修復・書き込みのできないファイルがあった、2 使い方の誤り\n")
        .arg(kMaxSpanFrames);
}

QString seeHelpText() { return QCoreApplication::translate("hushpad-cli", "詳しくは --help"); }

ParsedArguments parseArguments(const QStringList& args)
{
    ParsedArguments r;
    Options& o = r.options;
    const auto usage = [&](const QString& why) {
        r.error = why;
        return r;
    };

    QStringList words;
    bool help = false, version = false, sensitivityGiven = false, repairOption = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            words << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = a, value;
        bool hasValue = false;
        if (const qsizetype eq = a.indexOf(u'='); eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            hasValue = true;
        }
        if (name == QLatin1String("--help") || name == QLatin1String("--version") ||
            name == QLatin1String("--in-place") || name == QLatin1String("--keep-work")) {
            if (hasValue) return usage(QCoreApplication::translate("hushpad-cli", "%1 は値をとりません").arg(name));
            help |= name == QLatin1String("--help");
            version |= name == QLatin1String("--version");
            o.inPlace |= name == QLatin1String("--in-place");
            o.keepWork |= name == QLatin1String("--keep-work");
            repairOption |= o.inPlace || o.keepWork;
            continue;
        }
        static const QStringList valued = {QStringLiteral("--sensitivity"), QStringLiteral("--method"),
                                           QStringLiteral("--strength"),    QStringLiteral("--clicks"),
                                           QStringLiteral("--out-dir"),     QStringLiteral("--jobs"),
                                           QStringLiteral("--report"),
                                           QStringLiteral("--labels")};
        if (!valued.contains(name))
            return usage(QCoreApplication::translate("hushpad-cli", "不明なオプション %1").arg(name));
        if (!hasValue) {
            if (i + 1 >= args.size())
                return usage(QCoreApplication::translate("hushpad-cli", "%1 に値がありません").arg(name));
            value = args[++i];
        }
        const bool labels = name == QLatin1String("--labels");
        repairOption |= name != QLatin1String("--sensitivity") && !labels;
        if (name == QLatin1String("--sensitivity")) {
            const auto s = pick<Sensitivity>(
                value, {{"low", Sensitivity::Low}, {"mid", Sensitivity::Mid}, {"high", Sensitivity::High},
                        {"crackle", Sensitivity::Crackle}});
            if (!s)
                return usage(QCoreApplication::translate(
                    "hushpad-cli", "--sensitivity は low、mid、high、crackle のどれかです"));
            o.sensitivity = *s;
            sensitivityGiven = true;
        } else if (name == QLatin1String("--method")) {
            const auto m = pick<RepairMethod>(
                value, {{"interp", RepairMethod::Interp}, {"hold", RepairMethod::Hold}, {"log", RepairMethod::Log}});
            if (!m)
                return usage(QCoreApplication::translate("hushpad-cli", "--method は interp、hold、log のどれかです"));
            o.method = *m;
        } else if (name == QLatin1String("--strength")) {
            const auto s = intIn(value, 0, edit::kMaxStrength);
            if (!s)
                return usage(
                    QCoreApplication::translate("hushpad-cli", "--strength は0〜%1の整数です").arg(edit::kMaxStrength));
            o.strength = *s;
        } else if (name == QLatin1String("--jobs")) {
            const auto j = intIn(value, 1, 1024);
            if (!j) return usage(QCoreApplication::translate("hushpad-cli", "--jobs は1〜1024の整数です"));
            o.jobs = *j;
        } else if (value.isEmpty()) {
            return usage(QCoreApplication::translate("hushpad-cli", "%1 の値が空です").arg(name));
        } else if (labels) {
            o.labels = value;
        } else if (name == QLatin1String("--clicks")) {
            o.clicks = value;
        } else if (name == QLatin1String("--report")) {
            o.report = value;
        } else {
            o.outDir = value;
        }
    }

    if (help) {
        o.command = Command::Help;
        return r;
    }
    if (version) {
        o.command = Command::Version;
        return r;
    }
    if (words.isEmpty())
        return usage(QCoreApplication::translate("hushpad-cli", "コマンド（detect または repair）がありません"));
    const QString command = words.takeFirst();
    if (command == QLatin1String("detect")) {
        o.command = Command::Detect;
        if (repairOption)
            return usage(QCoreApplication::translate(
                "hushpad-cli", "detect がとるオプションは --sensitivity と --labels だけです"));
        if (words.size() != 1)
            return usage(QCoreApplication::translate("hushpad-cli", "detect には入力ファイルを1つ指定します"));
        o.inputs = words;
        return r;
    }
    if (command != QLatin1String("repair"))
        return usage(QCoreApplication::translate("hushpad-cli", "不明なコマンド %1").arg(command));
    o.command = Command::Repair;
    if (!o.labels.isEmpty())
        return usage(QCoreApplication::translate("hushpad-cli", "--labels は detect のオプションです"));
    if (!o.clicks.isEmpty() && sensitivityGiven)
        return usage(QCoreApplication::translate("hushpad-cli", "--clicks と --sensitivity は一緒に使えません"));
    if (o.outDir.isEmpty()) {
        if (words.size() != 2)
            return usage(
                QCoreApplication::translate("hushpad-cli", "repair には入力ファイルと出力ファイルを指定します"));
        o.inputs = {words[0]};
        o.output = words[1];
        return r;
    }
    if (words.isEmpty())
        return usage(QCoreApplication::translate("hushpad-cli", "--out-dir のあとに入力ファイルを指定します"));
    if (!o.clicks.isEmpty() && words.size() > 1)
        return usage(QCoreApplication::translate("hushpad-cli", "--clicks は入力ファイルが1つのときだけ使えます"));
    o.inputs = words;
    return r;
}

} // namespace hush::cli
