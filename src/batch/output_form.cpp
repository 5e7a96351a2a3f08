#include "batch/output_form.h"

#include "batch/json_line.h"
#include "batch/messages.h"

namespace {
class text_lines : public output_form {
  public:
    std::string lines(const database_outcome& outcome) const override {
        return progress_lines(outcome);
    }
};

class no_lines : public output_form {
  public:
    std::string lines(const database_outcome&) const override { return {}; }
};

class json_lines : public output_form {
  public:
    std::string lines(const database_outcome& outcome) const override { return json_line(outcome); }
};
} // namespace

const output_form& chosen_output_form(const batch_options& options) {
    static const text_lines text;
    static const no_lines none;
    static const json_lines json;
    // A script that asked for JSON reads it whether or not the progress lines were silenced.
    if (options.json) return json;
    return options.quiet ? static_cast<const output_form&>(none) : text;
}
