#pragma once
// The handlers of the app and database command words: each gets the
// arguments after its word and returns success or one error text.

#include "cli/app/env_file.h"    // IWYU pragma: export
#include "cli/app/migrate.h"     // IWYU pragma: export
#include "cli/app/migrations.h"  // IWYU pragma: export
#include "cli/app/seed.h"        // IWYU pragma: export
