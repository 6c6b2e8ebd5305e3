#pragma once
// The real desktop services: Qt's message boxes and file dialogs, the
// kernel's MemAvailable, the application's folder and the sound server.

#include "platform/platform.h"

namespace hush {

class QtPlatform : public Platform {
public:
    void message(QWidget* parent, const QString& text, const QString& title) override;
    bool askOkCancel(QWidget* parent, const QString& text, const QString& title) override;
    QString openFileName(QWidget* parent, const FileFilter& filter, const QString& startName) override;
    QString saveFileName(QWidget* parent, const FileFilter& filter, const QString& startName) override;
    uint64_t availablePhysicalMemory() override;
    QString executableFolder() override;
    bool playWavSync(const QString& path, QString* error) override;
};

} // namespace hush
