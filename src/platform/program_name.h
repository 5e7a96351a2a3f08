#pragma once
// The name the program was started by ("nvbatch"): its lines on standard error begin with it.
const char* program_name();
