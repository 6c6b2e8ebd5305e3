#pragma once
// What the window's benchmarks share: a platform that answers every question
// with OK and says every message on standard error, so that nothing waits for
// a hand that is not there, their one option, and the percentile of a run's
// delays.

#include "platform/platform.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace hush::bench {

class UnattendedPlatform : public Platform {
public:
    explicit UnattendedPlatform(QString folder) : folder_(std::move(folder)) {}
    void message(QWidget*, const QString& text, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return true; }
    SaveAnswer askSaveChanges(QWidget*, const QString&, const QString&) override { return SaveAnswer::Discard; }
    QString openFileName(QWidget*, const FileFilter&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const FileFilter&, const QString&) override { return savePath; }
    QString savePath;
    uint64_t availablePhysicalMemory() override { return uint64_t(1) << 40; }
    QString executableFolder() override { return folder_; }
    QString workFilesFolder() override { return {}; }
    bool playWavSync(const QString&, QString*) override { return false; }

private:
    QString folder_;
};

// Whether --quick was given (a short smoke run); nothing, after the usage on
// standard error, for any other argument. Without a platform named in
// QT_QPA_PLATFORM the window runs on the offscreen one.
inline std::optional<bool> readQuick(int argc, char** argv)
{
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") != 0) {
            std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            return std::nullopt;
        }
        quick = true;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return quick;
}

// The value below which a share p of the values lie (nearest rank).
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace hush::bench
