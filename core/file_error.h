#pragma once

#include <string>

namespace core {

// Why a file operation failed, in Russian and in lower case, to follow "…: " in a message.
// The C library's strerror() follows the user's locale and Qt's errorString() is English,
// while every text the program shows is Russian.
std::string FileErrorReason(int errnum);

}  // namespace core
