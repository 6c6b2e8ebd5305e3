#include "support/cliprocess.h"

#include <clocale>
#include <cstring>
#include <string>

namespace hush::test {

QProcessEnvironment japaneseCliEnvironment(QProcessEnvironment base)
{
    base.remove(QStringLiteral("LC_ALL"));
    base.remove(QStringLiteral("LC_MESSAGES"));
    base.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    return base;
}

QString japaneseSystemReason(int error)
{
    const std::string was = std::setlocale(LC_MESSAGES, nullptr);
    if (!std::setlocale(LC_MESSAGES, "ja_JP.UTF-8")) std::setlocale(LC_MESSAGES, "C");
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    std::setlocale(LC_MESSAGES, was.c_str());
    return reason;
}

} // namespace hush::test
