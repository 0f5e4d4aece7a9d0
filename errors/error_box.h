#pragma once

#include <exception>

namespace furnelle {

// The standard error box: a modal message box with the error's message, titled with the
// application's name. Before Qt is up, the message goes to standard error instead.
void ShowErrorBox(const std::exception &error);

} // namespace furnelle
