#pragma once
// The file faults of one thread's conversion: while a log is set, every file error prompt of
// the thread is first noted in it, with the operation and the system's reason (errno as the
// failing call left it), so that what a prompt told the user can also be reported by name.
#include <vector>

#include "fileio/file_prompt.h"

struct file_fault {
    file_operation operation = file_operation::opening;
    int error_number = 0; // errno of the failing call; 0 when the system gave none
    // The prompt's answer (retried: the operation was tried again); continued until it has one.
    prompt_answer answer = prompt_answer::continued;
};
using file_fault_log = std::vector<file_fault>;

// Notes a fault in this thread's current log, if it has one, then the answer to its prompt.
void note_file_fault(file_operation operation, int error_number);
void note_file_fault_answer(prompt_answer answer);

// Sets this thread's log for the guard's lifetime, then restores the previous one.
class scoped_fault_log {
  public:
    explicit scoped_fault_log(file_fault_log& log);
    ~scoped_fault_log();
    scoped_fault_log(const scoped_fault_log&) = delete;
    scoped_fault_log& operator=(const scoped_fault_log&) = delete;

  private:
    file_fault_log* previous_;
};
