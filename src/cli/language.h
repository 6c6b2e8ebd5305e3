#pragma once
// The language hushpad-cli speaks: Japanese where the shell's messages are
// Japanese, English everywhere else, chosen from the locale variables as
// they are set (not from setlocale's answer: a user's ja_JP locale may not
// be installed, and the choice must not depend on that).

namespace hush::cli
{

enum class Language { Japanese, English };

// The first non-empty of LC_ALL, LC_MESSAGES and LANG (null when unset)
// decides: Japanese when it begins with "ja", otherwise (C, POSIX,
// C.UTF-8, en_US.UTF-8, none set at all) English.
Language messagesLanguage(const char* lcAll, const char* lcMessages, const char* lang);

// messagesLanguage of this process's environment.
Language shellLanguage();

} // namespace hush::cli
