#pragma once

#include <string>

namespace lua {

// A message of the interpreter about a text as a message may show it. The
// word it quotes from the text (the token a syntax error is near, the name a
// type error is about: both come last) is shown by lang::string::shown,
// escaped and cut short; the rest has what a terminal would act on escaped,
// its line breaks kept.
std::string shownError(const std::string& message);

}  // namespace lua
