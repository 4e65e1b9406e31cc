// The name of the machine the program runs on.
#pragma once

#include <string>

namespace platform {

// The host name as the operating system reports it, "" when it cannot be had.
std::string host_name();

}  // namespace platform
