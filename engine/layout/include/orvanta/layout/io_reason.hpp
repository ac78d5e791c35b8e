// Why a file or folder could not be written, in words a user understands;
// the system's own text (in English) belongs in the log only.
#pragma once

#include <string>
#include <system_error>

namespace orvanta {

// "нет прав на запись", "на диске нет места", "папка не найдена", ... for an
// errno value; "ошибка записи (код N)" for others.
std::string io_reason(int err);
inline std::string io_reason(const std::error_code& ec) { return io_reason(ec.value()); }

// Whether the folder takes a new file, tried by making and removing one; the
// errno of the failure, 0 when it does.
int folder_write_error(const std::string& folder);

}  // namespace orvanta
