#include "fileio/fault_log.h"

#include <new>

namespace {
thread_local file_fault_log* current_log = nullptr;
thread_local bool awaits_answer = false; // the last fault noted has no answer yet
} // namespace

void note_file_fault(file_operation operation, int error_number) {
    awaits_answer = false;
    if (!current_log) return;
    try {
        current_log->push_back({operation, error_number, prompt_answer::continued});
        awaits_answer = true;
    } catch (const std::bad_alloc&) {
        // The prompt still shows the fault; only its record is lost.
    }
}

void note_file_fault_answer(prompt_answer answer) {
    if (awaits_answer && current_log && !current_log->empty()) current_log->back().answer = answer;
    awaits_answer = false;
}

scoped_fault_log::scoped_fault_log(file_fault_log& log) : previous_(current_log) {
    current_log = &log;
}

scoped_fault_log::~scoped_fault_log() {
    current_log = previous_;
}
