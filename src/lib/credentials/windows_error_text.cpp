/*
 * Turns a Windows error code into report text: four codes give their symbolic name, others their
 * decimal number, so 5 gives "Windows error code 5".
 */
#include "src/lib/credentials/windows_error_text.hpp"

namespace host {

std::string windows_error_text(std::uint32_t code) {
  switch (code) {
    case 87: return "Windows ERROR_INVALID_PARAMETER";
    case 1004: return "Windows ERROR_INVALID_FLAGS";
    case 1312: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
    case 2202: return "Windows ERROR_BAD_USERNAME";
    default: return "Windows error code " + std::to_string(code);
  }
}

}  // namespace host
