#pragma once
// nvbatch: the conversions of nvconv for databases named on the command line, in lists or
// found in folders, several at once.
constexpr int BATCH_OK = 0;
constexpr int BATCH_REPORTED = 1; // a database was not found, a file failed, output was lost
constexpr int BATCH_USAGE = 2;

int run_batch(int argc, const char* const argv[]);
