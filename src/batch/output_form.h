#pragma once
// What nvbatch writes on standard output for each database, in the one form its command line
// chose before the first database: progress lines for people, nothing at all (--quiet: the
// messages on standard error are all), or JSON lines (--json, with or without --quiet).
#include <string>

#include "batch/options.h"
#include "batch/outcome.h"

class output_form {
  public:
    virtual ~output_form() = default;
    // The lines of one database, each ending in a line feed; empty when it has none.
    virtual std::string lines(const database_outcome& outcome) const = 0;
};

const output_form& chosen_output_form(const batch_options& options);
