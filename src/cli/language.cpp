#include "cli/language.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace hush::cli
{

Language messagesLanguage(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* value : { lcAll, lcMessages, lang })
        if (value && *value) return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
    return Language::English;
}

Language shellLanguage()
{
    return messagesLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

} // namespace hush::cli
