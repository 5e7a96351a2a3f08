#pragma once
// Whether the last conversion of a database is complete, so that resuming a migration may pass
// over it, and the mark that keeps a conversion that did not go through from looking complete.
//
// A conversion is complete when every new file its old files call for is a regular file whose
// modification time is later than the last change of its old file and of the table (a change
// of content or of status: an old file made readable again counts). The old files call for a
// .DRN and a .BNW always, one new file per form, label and report letter found, and an .RLN
// when the .RUL keeps a rule. Knowing that takes reading the .RUL, which is done only when no
// .RLN made since is there, the one case in which a complete conversion has none.
#include <string_view>

#include "convert/conversion_context.h"

class console;

// prompts: the console the prompts of reading the table and the rules file go to (null: the
// current one); a prompt means the conversion is not complete.
bool conversion_complete(std::string_view database_path, console* prompts);

// A new file put in place although its conversion did not go through (its old file, or the
// table, could not be read whole) gets the modification time of its old file, or of the table
// when it has none, so that it never counts as converted. table: the run's report of the
// table, null when the run has none.
void mark_unfinished(const file_report& file, const file_report* table);
