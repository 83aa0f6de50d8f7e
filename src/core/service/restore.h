#pragma once
// The restore of the backed-up shared and private tables by the service tool: the backup copies with
// exactly the tables' file names are copied back into the table directory, then every table is
// indexed.
#include <string>

#include "service/initialization.h"

namespace vrx::service {

enum class RestoreKind { Shared, Private };

// "Spustit" of the restore: the backup directory from "SpolZaloha" or "PrivZaloha", the files
// "HESLA.DB", "KODY.DB", "CTECKY.DB" (or "FILTRY.DB") found there copied to `destination`, one line
// "%-12s - OK" / "%-12s - nelze kopírovat" each, then the indexing lines and the audit entry.
// Messages go to platform::messages(). True when something was restored and every copy succeeded.
[[nodiscard]] bool restoreTables(RestoreKind kind, const std::string& destination, const ProgressLine& progress);

}  // namespace vrx::service
