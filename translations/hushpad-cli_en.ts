<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>hushpad-cli</name>
    <message>
        <source>モノラルの録音の &quot;channel&quot; は &quot;M&quot; です</source>
        <translation>&quot;channel&quot; is &quot;M&quot; in a mono recording</translation>
    </message>
    <message>
        <source>&quot;channel&quot; は &quot;L&quot; か &quot;R&quot; です</source>
        <translation>&quot;channel&quot; must be &quot;L&quot; or &quot;R&quot;</translation>
    </message>
    <message>
        <source>不明なキー %1 があります</source>
        <translation>unknown key %1</translation>
    </message>
    <message>
        <source>キー %1 が2回あります</source>
        <translation>key %1 appears twice</translation>
    </message>
    <message>
        <source>キー &quot;%1&quot; がありません</source>
        <translation>missing key &quot;%1&quot;</translation>
    </message>
    <message>
        <source>JSONのオブジェクトとして読めません（%1バイト目）</source>
        <translation>not a JSON object (at byte %1)</translation>
    </message>
    <message>
        <source>JSONのオブジェクトが途中で終わっています</source>
        <translation>the JSON object is cut short</translation>
    </message>
    <message>
        <source>文字列に対になっていないサロゲートがあります</source>
        <translation>unpaired surrogate in a string</translation>
    </message>
    <message>
        <source>数値がありません（%1バイト目）</source>
        <translation>number expected (at byte %1)</translation>
    </message>
    <message>
        <source>%1 は整数です（%2）</source>
        <translation>%1 must be an integer (%2)</translation>
    </message>
    <message>
        <source>%1 の値が大きすぎます</source>
        <translation>%1 is too large</translation>
    </message>
    <message>
        <source>%1 が負の値です</source>
        <translation>%1 is negative</translation>
    </message>
    <message>
        <source>&quot;crackle&quot; は true か false です</source>
        <translation>&quot;crackle&quot; must be true or false</translation>
    </message>
    <message>
        <source>&quot;score&quot; の値が大きすぎます</source>
        <translation>&quot;score&quot; is too large</translation>
    </message>
    <message>
        <source>空のファイルです</source>
        <translation>empty file</translation>
    </message>
    <message>
        <source>UTF-8として正しくない文字があります</source>
        <translation>invalid UTF-8</translation>
    </message>
    <message>
        <source>空行です</source>
        <translation>empty line</translation>
    </message>
    <message>
        <source>&quot;length&quot; は1〜%1フレームです（%2）</source>
        <translation>&quot;length&quot; must be 1 to %1 frames (%2)</translation>
    </message>
    <message>
        <source>範囲 %1〜%2 が録音（%3フレーム）の外にあります</source>
        <translation>frames %1-%2 lie outside the recording (%3 frames)</translation>
    </message>
    <message>
        <source>%1行目の範囲と同じチャンネルで重なっています</source>
        <translation>overlaps the span of line %1 in the same channel</translation>
    </message>
    <message>
        <source>0xFFFE（拡張形式）のサブフォーマット 0x%1</source>
        <translation>0xFFFE (extensible) with subformat 0x%1</translation>
    </message>
    <message>
        <source>拡張形式</source>
        <translation>extensible</translation>
    </message>
    <message>
        <source>修復できる長さは1〜%1フレームです（%2フレーム）</source>
        <translation>a span to repair is 1 to %1 frames long (%2 frames)</translation>
    </message>
    <message>
        <source>強さは0〜%1です</source>
        <translation>the strength must be 0 to %1</translation>
    </message>
    <message>
        <source>補間に使える音が範囲の前後にありません</source>
        <translation>no audio around the span to interpolate from</translation>
    </message>
    <message>
        <source>モノラルの録音に右チャンネルはありません</source>
        <translation>a mono recording has no right channel</translation>
    </message>
    <message>
        <source>詳しくは --help</source>
        <translation>see --help</translation>
    </message>
    <message>
        <source>%1 は値をとりません</source>
        <translation>%1 takes no value</translation>
    </message>
    <message>
        <source>不明なオプション %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>%1 に値がありません</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>--sensitivity は low、mid、high、crackle のどれかです</source>
        <translation>--sensitivity must be low, mid, high or crackle</translation>
    </message>
    <message>
        <source>--method は interp、hold、log のどれかです</source>
        <translation>--method must be interp, hold or log</translation>
    </message>
    <message>
        <source>--strength は0〜%1の整数です</source>
        <translation>--strength must be a whole number from 0 to %1</translation>
    </message>
    <message>
        <source>--jobs は1〜1024の整数です</source>
        <translation>--jobs must be a whole number from 1 to 1024</translation>
    </message>
    <message>
        <source>%1 の値が空です</source>
        <translation>%1 has an empty value</translation>
    </message>
    <message>
        <source>コマンド（detect または repair）がありません</source>
        <translation>no command (detect or repair)</translation>
    </message>
    <message>
        <source>detect がとるオプションは --sensitivity と --labels だけです</source>
        <translation>detect takes only --sensitivity and --labels</translation>
    </message>
    <message>
        <source>detect には入力ファイルを1つ指定します</source>
        <translation>detect takes one input file</translation>
    </message>
    <message>
        <source>不明なコマンド %1</source>
        <translation>unknown command %1</translation>
    </message>
    <message>
        <source>--labels は detect のオプションです</source>
        <translation>--labels is an option of detect</translation>
    </message>
    <message>
        <source>--clicks と --sensitivity は一緒に使えません</source>
        <translation>--clicks and --sensitivity cannot be used together</translation>
    </message>
    <message>
        <source>repair には入力ファイルと出力ファイルを指定します</source>
        <translation>repair takes an input file and an output file</translation>
    </message>
    <message>
        <source>--out-dir のあとに入力ファイルを指定します</source>
        <translation>give the input files after --out-dir</translation>
    </message>
    <message>
        <source>--clicks は入力ファイルが1つのときだけ使えます</source>
        <translation>--clicks works with one input file only</translation>
    </message>
    <message>
        <source>ファイルがヘッダーの示す長さより短いため、ファイルにある%1フレームだけを扱います（ヘッダーでは%2フレーム）</source>
        <translation>the file is shorter than its header says: using the %1 frames it holds (the header says %2)</translation>
    </message>
    <message>
        <source>この形式の音声は扱えません（WAVの形式タグ %1。PCMとfloatだけです）</source>
        <translation>unsupported audio coding (WAV format tag %1; only PCM and float are supported)</translation>
    </message>
    <message>
        <source>音声ファイルではありません（WAV、AIFF、FLACのどれでもありません）</source>
        <translation>not an audio file (neither WAV, AIFF nor FLAC)</translation>
    </message>
    <message>
        <source>M %1 件</source>
        <translation>%1 mono</translation>
    </message>
    <message>
        <source>左 %1 件、右 %2 件</source>
        <translation>%1 left, %2 right</translation>
    </message>
    <message>
        <source>標準入力</source>
        <translation>standard input</translation>
    </message>
    <message>
        <source>[%1/%2] %3  %4 %  残り %5:%6</source>
        <translation>[%1/%2] %3  %4 %  %5:%6 left</translation>
    </message>
    <message>
        <source>[%1/%2] %3: %4を修復しました</source>
        <translation>[%1/%2] %3: clicks repaired: %4</translation>
    </message>
    <message>
        <source>、M %1 件</source>
        <translation>, %1 mono</translation>
    </message>
    <message>
        <source>%1 ファイル中 %2 ファイルを修復しました（%3）。失敗 %4 ファイル</source>
        <translation>%2 of %1 files repaired (clicks: %3); %4 failed</translation>
    </message>
    <message>
        <source>%1 %2行目: %3</source>
        <translation>%1 line %2: %3</translation>
    </message>
    <message>
        <source>このファイルは別のウィンドウで作業中です</source>
        <translation>this file is being worked on in a window</translation>
    </message>
    <message>
        <source>作業ファイルは16bitステレオのWAV（fmtとdataだけのもの）にだけ残します</source>
        <translation>a work file is kept only for a 16-bit stereo WAV file (of only fmt and data)</translation>
    </message>
    <message>
        <source>入力ファイルの読み込み位置へ移動できません</source>
        <translation>cannot seek in the input file</translation>
    </message>
    <message>
        <source>FLACのメタデータを読み直せません</source>
        <translation>cannot read the FLAC metadata again</translation>
    </message>
    <message>
        <source>FLACに符号化できません（libsndfile: %1）</source>
        <translation>cannot encode FLAC (libsndfile: %1)</translation>
    </message>
    <message>
        <source>符号化したFLACを読み直せません</source>
        <translation>cannot read back the encoded FLAC</translation>
    </message>
    <message>
        <source>読み込み中に入力ファイルが変わりました（短くなったか、消されました）</source>
        <translation>the input file changed while it was read (cut short or deleted)</translation>
    </message>
    <message>
        <source>%1ファイルとして読み込めません（libsndfile: %2）</source>
        <translation>cannot read it as %1 (libsndfile: %2)</translation>
    </message>
    <message>
        <source>音声</source>
        <translation>audio</translation>
    </message>
    <message>
        <source>この形式の音声は扱えません（%1、%2）</source>
        <translation>unsupported audio format (%1, %2)</translation>
    </message>
    <message>
        <source>%1チャンネルの音声は扱えません（モノラルかステレオだけです）</source>
        <translation>cannot handle audio of %1 channels (mono or stereo only)</translation>
    </message>
    <message>
        <source>サンプリング周波数 %1Hz は扱えません（%2〜%3Hz）</source>
        <translation>cannot handle a sample rate of %1 Hz (%2 to %3 Hz)</translation>
    </message>
    <message>
        <source>サンプルの位置をファイルの中に確かめられないため扱えません</source>
        <translation>cannot tell where the samples lie in the file</translation>
    </message>
    <message>
        <source>ファイルの終わり</source>
        <translation>end of file</translation>
    </message>
    <message>
        <source>%1フレームのうち%2フレームまでしか読めません（%3）</source>
        <translation>only %2 of %1 frames could be read (%3)</translation>
    </message>
    <message>
        <source>入力ファイルのサンプルの位置が分からなくなりました</source>
        <translation>lost track of where the input file&apos;s samples are</translation>
    </message>
    <message>
        <source>中断しました。書きかけの出力ファイルは消しました</source>
        <translation>interrupted; the unfinished output file was removed</translation>
    </message>
    <message>
        <source>%1 に書き込めません: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>%1: レポートを書けません: %2</source>
        <translation>%1: cannot write the report: %2</translation>
    </message>
    <message>
        <source>%1: 出力先のフォルダーを作れません</source>
        <translation>%1: cannot create the output folder</translation>
    </message>
    <message>
        <source>%1: 2つの入力ファイルが同じ出力ファイルになります</source>
        <translation>%1: two input files would have this same output file</translation>
    </message>
    <message>
        <source>%1: 出力ファイルが入力ファイルと同じです（上書きするには --in-place）</source>
        <translation>%1: the output file is the input file (--in-place to overwrite it)</translation>
    </message>
    <message>
        <source>%1: クリックのファイルを読み込めません</source>
        <translation>%1: cannot read the clicks file</translation>
    </message>
    <message>
        <source>%1: クリックのファイルが大きすぎます（%2 MiBまで）</source>
        <translation>%1: the clicks file is too large (at most %2 MiB)</translation>
    </message>
    <message>
        <source>修復できません: %1</source>
        <translation>cannot repair: %1</translation>
    </message>
    <message>
        <source>%1 を書き込みましたが、%2</source>
        <translation>wrote %1, but %2</translation>
    </message>
    <message>
        <source>%1 の作業ファイルを書けません: %2</source>
        <translation>cannot write the work file of %1: %2</translation>
    </message>
    <message>
        <source>入力ファイルを読み直せません: %1</source>
        <translation>cannot read the input file again: %1</translation>
    </message>
    <message>
        <source>一時ファイルを作れません: %1</source>
        <translation>cannot create a temporary file: %1</translation>
    </message>
    <message>
        <source>使い方:
  hushpad-cli detect IN.wav [--sensitivity low|mid|high|crackle] [--labels FILE]
  hushpad-cli repair IN.wav OUT.wav [--method interp|hold|log] [--strength 0-4]
                     [--clicks FILE] [--sensitivity low|mid|high|crackle] [--in-place] [--keep-work]
                     [--report FILE]
  hushpad-cli repair --out-dir DIR [--jobs N] [オプション] IN.wav...
  hushpad-cli --help | --version

detect  クリックの候補を1行に1つのJSONで、先頭フレームの順に書き出します:
        {&quot;channel&quot;:&quot;L&quot;,&quot;start&quot;:123456,&quot;length&quot;:12,&quot;score&quot;:7.3}
        モノラルのファイルのチャンネルは &quot;M&quot; です。
repair  クリックをそのチャンネルで修復し、入力と同じ形式で書き出します。
        16bitステレオのWAV（fmtとdataだけのもの）は44バイトのヘッダーのWAVファイルに、
        それ以外は入力のコピーの修復した範囲のサンプルだけを書き換えたファイルに
        （FLACは符号化し直してメタデータを引き継ぎます）なります。

扱える形式: WAV（PCM 16/24/32bit、float 32/64bit、WAVE_FORMAT_EXTENSIBLE、RF64、Wave64）、
  AIFF、FLAC（16/24bit）。モノラルまたはステレオ、22050〜192000Hz
  （16bitステレオのWAVはウィンドウと同じく、どの周波数でも）。

  --sensitivity low|mid|high|crackle
                              クリックを探す感度（既定: mid）。crackleは細かく密なノイズも探します。
  --labels FILE               detectの候補をAudacityのラベルファイルにも書き出します
  --method interp|hold|log    修復の方法: 補間、直前サンプル、log（既定: interp）
  --strength 0-4              logの強さ（既定: 2）
  --clicks FILE               探さずに、FILEに書かれた範囲だけを修復します（-: 標準入力）。
                              1範囲は1〜%1フレームです。
  --in-place                  OUTがINと同じファイルでも書き込みます
  --keep-work                 修復の記録を作業ファイルに残します（16bitステレオのWAVだけ）。
                              出力をウィンドウで開くと修復の一覧に並び、一つずつ取り消せます
  --out-dir DIR               各INを同じ名前でDIRに書き出します
  --jobs N                    同時に処理するファイルの数（既定: CPUのコア数）
  --report FILE               入力ごとに1行のJSONで結果をFILEに書きます

終了コード: 0 完了、1 読み込み・修復・書き込みのできないファイルがあった、2 使い方の誤り
</source>
        <translation>Usage:
  hushpad-cli detect IN.wav [--sensitivity low|mid|high|crackle] [--labels FILE]
  hushpad-cli repair IN.wav OUT.wav [--method interp|hold|log] [--strength 0-4]
                     [--clicks FILE] [--sensitivity low|mid|high|crackle] [--in-place] [--keep-work]
                     [--report FILE]
  hushpad-cli repair --out-dir DIR [--jobs N] [OPTIONS] IN.wav...
  hushpad-cli --help | --version

detect  Writes the click candidates as JSON, one per line, in the order of their first frame:
        {&quot;channel&quot;:&quot;L&quot;,&quot;start&quot;:123456,&quot;length&quot;:12,&quot;score&quot;:7.3}
        The channel of a mono file is &quot;M&quot;.
repair  Repairs the clicks in their channel and writes the result in the input&apos;s format:
        a 16-bit stereo WAV file (of only fmt and data) becomes a WAV file with a 44-byte
        header; any other file a copy of the input with only the repaired samples rewritten
        (FLAC is encoded again, keeping its metadata).

Formats: WAV (PCM 16/24/32-bit, float 32/64-bit, WAVE_FORMAT_EXTENSIBLE, RF64, Wave64),
  AIFF, FLAC (16/24-bit); mono or stereo, 22050 to 192000 Hz
  (16-bit stereo WAV at any rate, as in the window).

  --sensitivity low|mid|high|crackle
                              how keenly to look for clicks (default: mid); crackle also
                              finds fine, dense noise
  --labels FILE               also write detect&apos;s candidates as an Audacity label file
  --method interp|hold|log    how to repair: interpolate, hold the previous sample, or log
                              (default: interp)
  --strength 0-4              the strength of log (default: 2)
  --clicks FILE               repair only the spans listed in FILE instead of looking for
                              clicks (-: standard input); a span is 1 to %1 frames
  --in-place                  write OUT even when it is the same file as IN
  --keep-work                 keep a record of the repairs in a work file (16-bit stereo WAV
                              only): the window lists them when it opens the output, and each
                              one can be undone
  --out-dir DIR               write each IN under its own name into DIR
  --jobs N                    how many files to work on at once (default: the CPU cores)
  --report FILE               write the outcome of each input to FILE, one JSON line each

Exit status: 0 done, 1 some file could not be read, repaired or written, 2 usage error
</translation>
    </message>
</context>
<context>
    <name>texts</name>
    <message>
        <source>ファイルが見つかりません。</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>フォルダーはWAVファイルとして読み込めません。</source>
        <translation>a folder, not a WAV file</translation>
    </message>
    <message>
        <source>通常のファイルではないため読み込めません。</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>ファイルを開けませんでした。</source>
        <translation>cannot open the file</translation>
    </message>
    <message>
        <source>ファイルの先頭を読み取れませんでした。</source>
        <translation>cannot read the start of the file</translation>
    </message>
    <message>
        <source>ヘッダーが短すぎるため、チャンネル数・サンプリング周波数・量子化ビット数を読み取れません。</source>
        <translation>the header is too short to give the channels, sample rate and bit depth</translation>
    </message>
    <message>
        <source>サンプリング周波数が0のため、演奏時間を計算できません。</source>
        <translation>the sample rate is 0, so the duration cannot be worked out</translation>
    </message>
    <message>
        <source>サンプリング周波数 %1Hz は扱える範囲を超えています。</source>
        <translation>the sample rate of %1 Hz is out of range</translation>
    </message>
    <message>
        <source>メモリが不足しているため、%1 フレームを読み込めません。</source>
        <translation>not enough memory to read %1 frames</translation>
    </message>
    <message>
        <source>ファイルの読み込み位置へ移動できませんでした。</source>
        <translation>cannot seek in the file</translation>
    </message>
    <message>
        <source>ファイルの読み込み中にエラーが発生しました。</source>
        <translation>error while reading the file</translation>
    </message>
    <message>
        <source>想定外のヘッダー情報を持つWAVファイルです。扱えません。</source>
        <translation>a WAV file with an unexpected header; cannot handle it</translation>
    </message>
    <message>
        <source>1秒以下のWAVEは扱えません</source>
        <translation>cannot handle a WAV file of 1 second or less</translation>
    </message>
    <message>
        <source>16bit/Stereo以外のWAVEは扱えません</source>
        <translation>cannot handle a WAV file that is not 16-bit stereo</translation>
    </message>
    <message>
        <source>フォルダーをディスクに同期できません: %1</source>
        <translation>cannot sync the folder to disk: %1</translation>
    </message>
</context>
<context>
    <name>work</name>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>ファイルが%1 MBを超えています</source>
        <translation>the file is larger than %1 MB</translation>
    </message>
    <message>
        <source>フォルダを作れません</source>
        <translation>cannot create the folder</translation>
    </message>
    <message>
        <source>ファイルが%1 MBを超えます</source>
        <translation>the file would be larger than %1 MB</translation>
    </message>
</context>
</TS>
